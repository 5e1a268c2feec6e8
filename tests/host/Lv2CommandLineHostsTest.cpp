// Debian's command-line LV2 hosts (lv2file, and ffmpeg's lv2 filter) render files through the built
// LV2 plug-in with the parameters given as control values, and lv2file with a factory preset of
// the bundle's: the same samples, bit for bit, as the render tool gives through the VST3 module
// for the same plain values or preset.

#include "HostTestHelpers.h"

using namespace host_testing;

namespace
{
    // Plain values as both command lines take them: the choices by index.
    using CommandSettings = std::vector<std::pair<juce::String, juce::String>>;

    const std::vector<CommandSettings> commandSettings {
        { { "lp_freq", "900" }, { "lp_res", "0.45" }, { "type", "3" }, { "drive", "0.6" }, { "motion", "0.7" },
          { "time", "0.3" }, { "resonator", "2" }, { "gain", "-4.5" }, { "wide", "0.35" }, { "mix", "0.85" },
          { "hp_freq", "60" }, { "hp_res", "0.2" } },
        { { "type", "0" }, { "drive", "0.5" }, { "hp_freq", "250.5" }, { "motion", "-0.9" }, { "time", "-1" } },
        { { "type", "4" }, { "drive", "1" }, { "gain", "12" }, { "mix", "0.45" }, { "resonator", "4" }, { "motion", "0.5" } },
    };

    // The block length that every render here uses, the render tool's included.
    constexpr int renderBlock = 512;

    class CommandLineRender : public ScratchFolderTest
    {
    protected:
        juce::File input() const { return folder.getChildFile ("input.wav"); }

        void SetUp() override
        {
            ScratchFolderTest::SetUp();
            writeWav (input(), testSignal());
        }

        // A render of the whole input, or a failure.
        static juce::AudioBuffer<float> wholeRender (const juce::File& out)
        {
            auto audio = readWav (out);
            EXPECT_EQ (audio.getNumSamples(), testSignal().getNumSamples()) << out.getFullPathName();
            return audio;
        }

        juce::AudioBuffer<float> renderToolOutput (const juce::StringArray& sound)
        {
            const auto out = folder.getChildFile ("vst3.wav");
            juce::StringArray args { input().getFullPathName(), out.getFullPathName(), "--block", juce::String (renderBlock),
                                     "--bits", "32f", "--no-tail" };
            args.addArray (sound);
            const auto run = runTool (args);
            EXPECT_EQ (run.exitCode, 0) << run.output;
            return wholeRender (out);
        }

        juce::AudioBuffer<float> hostOutput (juce::StringArray command, const juce::File& out)
        {
            command.insert (0, "LV2_PATH=" + builtLv2().getParentDirectory().getFullPathName());
            command.insert (0, "env");
            const auto run = runCommand (command);
            EXPECT_EQ (run.exitCode, 0) << run.output;
            return wholeRender (out);
        }

        // lv2file's command with the given options, on the input, into OUT.
        juce::StringArray lv2FileCommand (const juce::File& out, const juce::StringArray& options) const
        {
            juce::StringArray command { "lv2file", "-i", input().getFullPathName(), "-o", out.getFullPathName(),
                                        "-b", juce::String (renderBlock) };
            command.addArray (options);
            command.add (lv2Uri);
            return command;
        }
    };

    class CommandLineHost : public CommandLineRender, public ::testing::WithParamInterface<CommandSettings>
    {
    protected:
        juce::AudioBuffer<float> renderToolOutput()
        {
            juce::StringArray sound;
            for (const auto& [id, value] : GetParam())
                sound.addArray ({ "--set", id + "=" + value });
            return CommandLineRender::renderToolOutput (sound);
        }
    };
}

TEST_P (CommandLineHost, Lv2FileRendersTheRenderToolsSamples)
{
    const auto out = folder.getChildFile ("lv2file.wav");
    juce::StringArray options;
    for (const auto& [id, value] : GetParam())
        options.addArray ({ "-p", id + ":" + value });

    EXPECT_EQ (firstDifference (hostOutput (lv2FileCommand (out, options), out), renderToolOutput()), -1);
}

// lv2file applies a preset's port values as floats, whatever type the bundle gave them.
TEST_F (CommandLineRender, Lv2FileLoadsEveryFactoryPresetAsTheRenderToolDoes)
{
    const auto out = folder.getChildFile ("lv2file.wav");
    for (const auto& preset : duzozod::factoryPresets())
        EXPECT_EQ (firstDifference (hostOutput (lv2FileCommand (out, { "-P", preset.name }), out),
                                    renderToolOutput ({ "--preset", preset.name })),
                   -1)
            << preset.name;
}

// ffmpeg hands the filter frames as they come; asetnsamples makes them blocks of the same length.
TEST_P (CommandLineHost, FfmpegsLv2FilterRendersTheRenderToolsSamples)
{
    const auto out = folder.getChildFile ("ffmpeg.wav");
    juce::StringArray controls;
    for (const auto& [id, value] : GetParam())
        controls.add (id + "=" + value);
    const auto filter = "asetnsamples=n=" + juce::String (renderBlock) + ":p=0,lv2=p="
                      + juce::String (lv2Uri).replace (":", "\\\\:") + ":c=" + controls.joinIntoString ("|");
    const juce::StringArray command { "ffmpeg", "-nostdin", "-v", "error", "-i", input().getFullPathName(),
                                      "-af", filter, "-c:a", "pcm_f32le", out.getFullPathName() };

    EXPECT_EQ (firstDifference (hostOutput (command, out), renderToolOutput()), -1);
}

INSTANTIATE_TEST_SUITE_P (Settings, CommandLineHost, ::testing::ValuesIn (commandSettings),
                          [] (const auto& test) { return "case" + std::to_string (test.index); });
