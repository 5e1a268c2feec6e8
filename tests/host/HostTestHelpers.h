#pragma once

#include "FileRenderer.h"
#include "PluginProcessor.h"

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

    inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3()
    {
        return duzozod::loadVst3 (builtVst3(), sampleRate, blockSize);
    }

    // Settings as a user gives them: parameter ID and plain value (a choice by index).
    using Settings = std::vector<std::pair<const char*, float>>;

    inline void applyToHosted (juce::AudioPluginInstance& instance, const Settings& settings)
    {
        const duzozod::ParameterTable table (instance);
        for (const auto& [id, value] : settings)
        {
            const auto& entry = table.find (id);
            entry.parameter->setValue (duzozod::ParameterTable::normalisedValue (entry, juce::String (value)));
        }
    }

    inline void applyInProcess (DuzozodFiltersAudioProcessor& processor, const Settings& settings)
    {
        for (const auto& [id, value] : settings)
        {
            auto* p = processor.parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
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

    // Runs the signal through any processor block by block, as a host does.
    inline juce::AudioBuffer<float> processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float> audio,
                                                     int block = blockSize, double rate = sampleRate)
    {
        processor.prepareToPlay (rate, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            const int n = std::min (block, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (view, midi);
        }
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
        static const std::vector<Settings> cases {
            {},
            { { "hp_freq", 120.0f }, { "lp_freq", 900.0f }, { "drive", 0.4f } },
            { { "type", 3.0f }, { "drive", 0.7f }, { "gain", 6.0f }, { "mix", 0.8f }, { "wide", 0.5f } },
            { { "type", 5.0f }, { "lp_freq", 2000.0f }, { "lp_res", 0.7f }, { "motion", 0.8f }, { "time", 0.3f }, { "resonator", 2.0f } },
            { { "type", 1.0f }, { "hp_freq", 400.0f }, { "hp_res", 0.5f }, { "motion", -0.6f }, { "time", 0.9f }, { "resonator", 0.0f } },
            { { "type", 2.0f }, { "drive", 1.0f }, { "motion", 0.5f }, { "resonator", 4.0f }, { "gain", -12.0f } },
            { { "type", 4.0f }, { "drive", 0.9f }, { "motion", 1.0f }, { "resonator", 3.0f }, { "time", -1.0f } },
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
        if (! process.start (command))
            return { -1, "could not start " + command[0] };

        auto lines = juce::StringArray::fromLines (process.readAllProcessOutput());
        process.waitForProcessToFinish (120000);
        lines.removeString (juce::SystemStats::getJUCEVersion());
        return { (int) process.getExitCode(), lines.joinIntoString ("\n") };
    }
}
