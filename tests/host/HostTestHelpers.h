#pragma once

#include "FactoryPresets.h"
#include "FileRenderer.h"
#include "ProcessorSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace host_testing
{
    inline constexpr double sampleRate = 48000.0;
    inline constexpr int blockSize = 256;
    inline constexpr const char* lv2Uri = "urn:diradalab:duzozod-radizaz";

    inline juce::File builtVst3() { return juce::File (DUZOZOD_VST3_BUNDLE); }
    inline juce::File builtLv2() { return juce::File (DUZOZOD_LV2_BUNDLE); }
    inline juce::File renderTool() { return juce::File (DUZOZOD_RENDER_TOOL); }

    inline juce::File vst3PresetFolder() { return juce::File (DUZOZOD_VST3_PRESET_FOLDER); }

    inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3()
    {
        return duzozod::loadVst3 (builtVst3(), sampleRate, blockSize);
    }

    // Settings as a user gives them: parameter ID and plain value (a choice by index).
    using processor_support::setAll;
    using processor_support::Settings;

    inline void applyToHosted (juce::AudioPluginInstance& instance, const Settings& settings)
    {
        const duzozod::ParameterTable table (instance);
        for (const auto& [id, value] : settings)
        {
            const auto& entry = table.find (id);
            entry.parameter->setValue (duzozod::ParameterTable::normalisedValue (entry, juce::String (value)));
        }
    }

    // A preset's values given to the in-process processor through each parameter's own text
    // conversion: the plug-in's own reading of the bank, without any host in between.
    inline void applyPresetInProcess (DuzozodFiltersAudioProcessor& processor, const duzozod::Preset& preset)
    {
        for (const auto& [id, text] : preset.settings)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->getValueForText (text));
        }
    }

    // Two seconds of a stereo signal with something in every band: a swept sine on the left,
    // noise on the right, both with level changes that make the drive work.
    inline juce::AudioBuffer<float> testSignal (int numSamples = (int) sampleRate * 2)
    {
        juce::AudioBuffer<float> signal (2, numSamples);
        juce::Random noise (42);
        double phase = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            phase += juce::MathConstants<double>::twoPi * (60.0 + 4000.0 * t * t) / sampleRate;
            const double level = 0.2 + 0.7 * std::abs (std::sin (t * 3.0));
            signal.setSample (0, i, (float) (level * std::sin (phase)));
            signal.setSample (1, i, (float) (level * (noise.nextDouble() * 2.0 - 1.0)));
        }
        return signal;
    }

    // Runs the signal through any processor as a host plays it: prepared, block by block, released.
    inline juce::AudioBuffer<float> playThrough (juce::AudioProcessor& processor, juce::AudioBuffer<float> audio,
                                                 int block = blockSize, double rate = sampleRate)
    {
        processor.prepareToPlay (rate, block);
        processor_support::processInBlocks (processor, audio, block);
        processor.releaseResources();
        return audio;
    }

    // Index of the first sample where two stereo buffers differ, or -1 when they are identical.
    // Exact on purpose: both sides run the same code built with the same flags (no fast-math,
    // no contraction), so any difference at all is a fault in the path between host and processor.
    inline int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
            return 0;
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return i;
        return -1;
    }

    // Settings that together reach every stage: the filters, each drive family, the mix, the
    // width and the modulator on each target.
    inline const std::vector<Settings>& telling()
    {
        using namespace engine;
        static const std::vector<Settings> cases {
            {},
            { { "hp_freq", 120.0f }, { "lp_freq", 900.0f }, { "drive", 0.4f } },
            { { "type", warpsFold }, { "drive", 0.7f }, { "gain", 6.0f }, { "mix", 0.8f }, { "wide", 0.5f } },
            { { "type", plaitsShape }, { "lp_freq", 2000.0f }, { "lp_res", 0.7f }, { "motion", 0.8f }, { "time", 0.3f }, { "resonator", targetLowPass } },
            { { "type", plaitsOverdrive }, { "hp_freq", 400.0f }, { "hp_res", 0.5f }, { "motion", -0.6f }, { "time", 0.9f }, { "resonator", targetBothFilters } },
            { { "type", warpsSaturation }, { "drive", 1.0f }, { "motion", 0.5f }, { "resonator", targetWidth }, { "gain", -12.0f } },
            { { "type", vcfClip }, { "drive", 0.9f }, { "motion", 1.0f }, { "resonator", targetDrive }, { "time", -1.0f } },
        };
        return cases;
    }

    inline std::string caseName (const ::testing::TestParamInfo<Settings>& test)
    {
        return "case" + std::to_string (test.index);
    }

    struct Run
    {
        int exitCode;
        juce::String output; // stdout and stderr together
    };

    // Runs a command to its end. A debug build of the framework announces its version when a
    // program starts; that line is not the program's own and is left out.
    inline Run runCommand (const juce::StringArray& command)
    {
        juce::ChildProcess process;
        if (!process.start (command))
            return { -1, "could not start " + command[0] };

        auto lines = juce::StringArray::fromLines (process.readAllProcessOutput());
        process.waitForProcessToFinish (120000);
        lines.removeString (juce::SystemStats::getJUCEVersion());
        return { (int) process.getExitCode(), lines.joinIntoString ("\n") };
    }

    inline Run runTool (const juce::StringArray& arguments)
    {
        juce::StringArray command (renderTool().getFullPathName());
        command.addArray (arguments);
        return runCommand (command);
    }

    // Writes 32-bit float WAV data with as many channels as the audio has.
    inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate = sampleRate)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    // The whole of an audio file, or no samples when it cannot be read.
    inline juce::AudioBuffer<float> readWav (const juce::File& file, double expectedRate = sampleRate)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};
        EXPECT_EQ (reader->sampleRate, expectedRate);
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2()
    {
        juce::LV2PluginFormat format;
        format.searchPathsForPlugins (juce::FileSearchPath (builtLv2().getParentDirectory().getFullPathName()), true, false);
        return duzozod::loadPlugin (format, lv2Uri, sampleRate, blockSize);
    }

    // Runs one of the lilv tools with the build's LV2 folder as its only search path.
    inline Run runLilvTool (juce::StringArray command)
    {
        command.insert (0, "LV2_PATH=" + builtLv2().getParentDirectory().getFullPathName());
        command.insert (0, "env");
        return runCommand (command);
    }

    // A test with a scratch folder of its own, removed afterwards.
    class ScratchFolderTest : public ::testing::Test
    {
    protected:
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();

        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
        void TearDown() override { folder.deleteRecursively(); }
    };
}
