// duzozod-render run as a user runs it: its renders against the in-process processor, and its
// failures, each of which must be one line and leave nothing behind.

#include "HostTestHelpers.h"

namespace
{
    using namespace host_testing;

    // A scratch folder per test, with a stereo input already in it.
    class RenderTool : public ScratchFolderTest
    {
    protected:
        juce::File input = folder.getChildFile ("in.wav");
        juce::File output = folder.getChildFile ("out.wav");

        void SetUp() override
        {
            ScratchFolderTest::SetUp();
            writeWav (input, testSignal());
        }

        juce::AudioBuffer<float> readOutput (double expectedRate = sampleRate) const
        {
            return readWav (output, expectedRate);
        }

        juce::StringArray render (juce::StringArray extra) const
        {
            extra.insert (0, output.getFullPathName());
            extra.insert (0, input.getFullPathName());
            extra.addArray ({ "--block", juce::String (blockSize), "--bits", "32f" });
            return extra;
        }

        juce::AudioBuffer<float> inProcess (const Settings& settings) const
        {
            DuzozodFiltersAudioProcessor processor;
            setAll (processor, settings);
            return playThrough (processor, testSignal());
        }
    };
}

TEST_F (RenderTool, RendersAsTheInProcessProcessorDoesWithSettingsInTheirOwnUnitsAndNames)
{
    const auto run = runTool (render ({ "--no-tail", "--set", "lp_freq=900", "--set", "gain=-6",
                                        "--set", "type=Warps Fold", "--set", "resonator=LP Freq",
                                        "--set", "motion=0.5", "--set", "hp_freq=120Hz" }));
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("x real time")) << run.output;

    const Settings same { { "lp_freq", 900.0f }, { "gain", -6.0f }, { "type", engine::warpsFold }, { "resonator", engine::targetLowPass }, { "motion", 0.5f }, { "hp_freq", 120.0f } };
    EXPECT_EQ (firstDifference (readOutput(), inProcess (same)), -1);
}

// The filters and the modulator depend on the rate: the plug-in must run at the input's.
TEST_F (RenderTool, RendersAtTheInputsSampleRate)
{
    constexpr double cdRate = 44100.0;
    writeWav (input, testSignal(), cdRate);
    ASSERT_EQ (runTool (render ({ "--no-tail", "--set", "lp_freq=900", "--set", "lp_res=0.6", "--set", "motion=0.7",
                                  "--set", "time=0.5" }))
                   .exitCode,
               0);

    DuzozodFiltersAudioProcessor processor;
    setAll (processor, { { "lp_freq", 900.0f }, { "lp_res", 0.6f }, { "motion", 0.7f }, { "time", 0.5f } });
    EXPECT_EQ (firstDifference (readOutput (cdRate), playThrough (processor, testSignal(), blockSize, cdRate)), -1);
}

TEST_F (RenderTool, SummarisesDurationLevelsAndSpeedWithoutAProgressBarOffTheTerminal)
{
    juce::AudioBuffer<float> sine (2, (int) sampleRate);
    for (int i = 0; i < sine.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            sine.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / sampleRate));
    writeWav (input, sine);

    // At the defaults the plug-in passes the signal through: a 0.5 sine is -6 dBFS peak, -9 dBFS RMS.
    const auto run = runTool ({ input.getFullPathName(), output.getFullPathName(), "--no-tail" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    for (const auto* line : { "duration    1.000 s at 48000 Hz, plus 0.000 s of tail",
                              "input       peak -6.0 dBFS, RMS -9.0 dBFS",
                              "output      peak -6.0 dBFS, RMS -9.0 dBFS",
                              "x real time" })
        EXPECT_TRUE (run.output.contains (line)) << run.output;
    EXPECT_FALSE (run.output.contains ("\r")) << "a progress bar went into a pipe";
}

// The bar is for people watching a terminal; `script` gives the tool one.
TEST_F (RenderTool, ShowsAProgressBarOnATerminal)
{
    const auto command = "\"" + renderTool().getFullPathName() + "\" \"" + input.getFullPathName() + "\" \""
        + output.getFullPathName() + "\"";
    juce::StringArray script { "script", "-qec" };
    script.add (command);
    script.add ("/dev/null");
    const auto run = runCommand (script);

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("] 100%")) << run.output;
}

// AIFF and FLAC inputs (24-bit) give the render of exactly the samples that they hold.
TEST_F (RenderTool, ReadsAiffAndFlacInputs)
{
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    for (auto* format : std::initializer_list<juce::AudioFormat*> { &aiff, &flac })
    {
        SCOPED_TRACE (format->getFormatName());
        input = folder.getChildFile ("in" + format->getFileExtensions()[0]);
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (new juce::FileOutputStream (input), sampleRate, 2, 24, {}, 0));
            ASSERT_NE (writer, nullptr);
            const auto signal = testSignal();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
        }

        ASSERT_EQ (runTool (render ({ "--no-tail", "--set", "drive=0.5" })).exitCode, 0);
        DuzozodFiltersAudioProcessor processor;
        setAll (processor, { { "drive", 0.5f } });
        EXPECT_EQ (firstDifference (readOutput(), playThrough (processor, readWav (input))), -1);
    }
}

TEST_F (RenderTool, AppendsThePluginsTailUnlessToldNotTo)
{
    ASSERT_EQ (runTool (render ({ "--set", "type=2" })).exitCode, 0);
    EXPECT_EQ (readOutput().getNumSamples(), testSignal().getNumSamples() + (int) (0.25 * sampleRate));
}

TEST_F (RenderTool, FeedsAMonoInputToBothChannels)
{
    juce::AudioBuffer<float> mono (1, 4800);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        mono.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
    writeWav (input, mono);

    ASSERT_EQ (runTool (render ({ "--no-tail", "--set", "drive=0.5" })).exitCode, 0);
    const auto out = readOutput();
    ASSERT_EQ (out.getNumChannels(), 2);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.1f);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "sample " << i;
}

TEST_F (RenderTool, AppliesAutomationAtTheFirstBlockBoundaryAtOrAfterEachTime)
{
    const auto automation = folder.getChildFile ("moves.txt");
    automation.replaceWithText ("# a filter move and a new drive type\n\n0.5 lp_freq 900\n1.0 type Warps Fold   # named choice\n");
    ASSERT_EQ (runTool (render ({ "--no-tail", "--automation", automation.getFullPathName() })).exitCode, 0);

    DuzozodFiltersAudioProcessor processor;
    auto expected = testSignal();
    const auto play = [&processor, &expected] (int start, int end) {
        juce::AudioBuffer<float> part (expected.getArrayOfWritePointers(), 2, start, end - start);
        processor_support::processInBlocks (processor, part, blockSize);
    };
    // The first block boundaries at or after 0.5 s and 1 s.
    constexpr int halfSecond = 94 * blockSize, oneSecond = 188 * blockSize;

    processor.prepareToPlay (sampleRate, blockSize);
    play (0, halfSecond);
    setAll (processor, { { "lp_freq", 900.0f } });
    play (halfSecond, oneSecond);
    setAll (processor, { { "type", engine::warpsFold } });
    play (oneSecond, expected.getNumSamples());
    EXPECT_EQ (firstDifference (readOutput(), expected), -1);
}

TEST_F (RenderTool, SavedStateBringsBackTheSound)
{
    const auto state = folder.getChildFile ("sound.state");
    ASSERT_EQ (runTool ({ "--set", "type=VCF Clip", "--set", "drive=0.8", "--set", "lp_freq=3000", "--save-state",
                          state.getFullPathName() })
                   .exitCode,
               0);
    const auto run = runTool (render ({ "--no-tail", "--state", state.getFullPathName() }));
    ASSERT_EQ (run.exitCode, 0) << run.output;

    EXPECT_EQ (firstDifference (readOutput(), inProcess ({ { "type", engine::vcfClip }, { "drive", 0.8f }, { "lp_freq", 3000.0f } })), -1);
}

// A factory preset by name (in any case), with --set on top; a .vstpreset file through --state
// gives the same sound.
TEST_F (RenderTool, RendersAFactoryPresetByNameOrFromItsVst3PresetFile)
{
    const auto& preset = duzozod::findFactoryPreset ("Acid Squelch");
    DuzozodFiltersAudioProcessor processor;
    applyPresetInProcess (processor, preset);
    setAll (processor, { { "mix", 0.5f } });
    const auto expected = playThrough (processor, testSignal());

    const auto presetFile = vst3PresetFolder().getChildFile (preset.name + ".vstpreset").getFullPathName();
    for (const auto& sound : { juce::StringArray { "--preset", "acid SQUELCH" }, juce::StringArray { "--state", presetFile } })
    {
        SCOPED_TRACE (sound.joinIntoString (" "));
        auto arguments = sound;
        arguments.addArray ({ "--no-tail", "--set", "mix=0.5" });
        ASSERT_EQ (runTool (render (arguments)).exitCode, 0);
        EXPECT_EQ (firstDifference (readOutput(), expected), -1);
    }
}

TEST_F (RenderTool, ListsTheFactoryPresetsWithTheirDescriptions)
{
    const auto run = runTool ({ "--list-presets" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto lines = juce::StringArray::fromLines (run.output.trim());
    ASSERT_EQ ((size_t) lines.size(), duzozod::factoryPresets().size()) << run.output;
    for (size_t i = 0; i < duzozod::factoryPresets().size(); ++i)
    {
        const auto& preset = duzozod::factoryPresets()[i];
        EXPECT_TRUE (lines[(int) i].startsWith (preset.name + " ")) << lines[(int) i];
        EXPECT_TRUE (lines[(int) i].endsWith (" " + preset.description)) << lines[(int) i];
    }
}

// The same sound through either format: settings, a preset and automation reach the CLAP module
// as they reach the VST3 one.
TEST_F (RenderTool, RendersThroughAClapModuleAsThroughTheVst3Module)
{
    const auto automation = folder.getChildFile ("automation.txt");
    automation.replaceWithText ("0.2 lp_freq 640.5\n0.5 type Plaits Shape\n0.9 bypass On\n1.2 bypass 0\n1.3 gain -7.25\n");
    const juce::StringArray sound { "--preset", "Wobble Fold", "--set", "hp_freq=87.3", "--set", "drive=0.63",
                                    "--automation", automation.getFullPathName() };
    auto throughClap = sound;
    throughClap.addArray ({ "--plugin", DUZOZOD_CLAP_MODULE });

    const auto clapRun = runTool (render (throughClap));
    ASSERT_EQ (clapRun.exitCode, 0) << clapRun.output;
    const auto clapOutput = readOutput();
    const auto vst3Run = runTool (render (sound));
    ASSERT_EQ (vst3Run.exitCode, 0) << vst3Run.output;
    EXPECT_EQ (firstDifference (clapOutput, readOutput()), -1);

    // A state saved through the CLAP module brings the same sound back through it.
    const auto state = folder.getChildFile ("clap.state");
    auto saving = sound;
    saving.removeRange (saving.indexOf ("--automation"), 2);
    saving.addArray ({ "--plugin", DUZOZOD_CLAP_MODULE, "--save-state", state.getFullPathName() });
    ASSERT_EQ (runTool (saving).exitCode, 0);
    const auto fromState = runTool (render ({ "--state", state.getFullPathName(), "--automation", automation.getFullPathName(),
                                              "--plugin", DUZOZOD_CLAP_MODULE }));
    ASSERT_EQ (fromState.exitCode, 0) << fromState.output;
    EXPECT_EQ (firstDifference (readOutput(), clapOutput), -1);

    const auto list = runTool ({ "--list", "--plugin", DUZOZOD_CLAP_MODULE });
    EXPECT_TRUE (list.output.contains ("lp_freq     LP FREQ   200 to 22000 Hz; default 22000.0")) << list.output;
    EXPECT_TRUE (list.output.contains ("bypass      Bypass")) << list.output;
}

TEST_F (RenderTool, ListsEachParameterWithItsRangeUnitAndDefault)
{
    const auto run = runTool ({ "--list" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("lp_freq     LP FREQ   200 to 22000 Hz; default 22000.0")) << run.output;
    EXPECT_TRUE (run.output.contains ("3 \"Warps Fold\"")) << run.output;
    EXPECT_TRUE (run.output.contains ("resonator   LFO")) << run.output;
}

namespace
{
    struct FailureCase
    {
        const char* name;
        std::vector<const char*> arguments; // after IN OUT
        const char* expectedMessage;
    };

    const FailureCase failures[] {
        { "UnknownId", { "--set", "nope=1" }, "unknown parameter \"nope\"; valid IDs: hp_res, lp_res," },
        { "OutOfRange", { "--set", "gain=30" }, "gain = 30 is out of range: -18 to 18 dB" },
        { "NotANumber", { "--set", "lp_freq=loud" }, "lp_freq needs a number from 200 to 22000 Hz" },
        { "UnknownChoice", { "--set", "type=Sparkle" }, "3 \"Warps Fold\"" },
        { "ChoiceIndexOutOfRange", { "--set", "resonator=5" }, "resonator has no choice \"5\"" },
        // Found by fuzz/RenderSetValueFuzzer.cpp: no value is no choice, the framework's reader of
        // numbers overflows on a long exponent and reads "0e900" as not a number.
        { "EmptyChoice", { "--set", "type=" }, "type has no choice \"\"" },
        { "ExponentTooLong", { "--set", "drive=5e-04444444444444444444" }, "drive needs a number from 0 to 1" },
        { "ZeroWithHugeExponent", { "--set", "drive=0e900" }, "drive needs a number from 0 to 1" },
        { "BadBits", { "--bits", "20" }, "--bits takes 16, 24 or 32f" },
        { "BadBlock", { "--block", "0" }, "--block needs a whole number" },
        { "MissingPlugin", { "--plugin", "/nonexistent/Other.vst3" }, "/nonexistent/Other.vst3: no such plug-in" },
        { "MissingState", { "--state", "/nonexistent/sound.state" }, "cannot read the state file" },
        { "UnknownPreset", { "--preset", "Quiet Storm" }, "no factory preset \"Quiet Storm\"; --list-presets shows them" },
        { "PresetAndState", { "--preset", "Sub Focus", "--state", "x.state" }, "--preset and --state each give a whole sound" },
        { "BadJobs", { "--jobs", "0" }, "--jobs needs a whole number of files" },
        { "NotAStateFile", { "--state", DUZOZOD_RENDER_TOOL }, "is neither a state saved by --save-state nor a .vstpreset file" },
        { "MissingClapModule", { "--plugin", "/nonexistent/Other.clap" }, "/nonexistent/Other.clap: no such plug-in" },
        { "NotAClapState", { "--plugin", DUZOZOD_CLAP_MODULE, "--state", DUZOZOD_RENDER_TOOL },
          "is not a state saved by --save-state with a CLAP module" },
    };

    class RenderToolFailure : public RenderTool, public ::testing::WithParamInterface<FailureCase>
    {};

    void expectOneLineFailure (const Run& run, const juce::String& message)
    {
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_TRUE (run.output.startsWith ("duzozod-render: ")) << run.output;
        EXPECT_TRUE (run.output.contains (message)) << run.output;
        EXPECT_EQ (juce::StringArray::fromLines (run.output.trim()).size(), 1) << run.output;
    }
}

TEST_P (RenderToolFailure, IsOneClearLineAndLeavesNoOutput)
{
    juce::StringArray arguments;
    for (const auto* a : GetParam().arguments)
        arguments.add (a);

    expectOneLineFailure (runTool (render (arguments)), GetParam().expectedMessage);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "only the input is left";
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderToolFailure, ::testing::ValuesIn (failures),
                          [] (const auto& test) { return std::string (test.param.name); });

namespace
{
    constexpr const char* notAState = "is neither a state saved by --save-state nor a .vstpreset file";

    // Files on which the fuzz targets (fuzz/) found the tool hanging, crashing, reading past the
    // end of a buffer, overflowing the stack or taking a time that is not a number, in
    // tests/host/fixtures/found-by-fuzzing/: each is refused in one line now.
    struct FoundInput
    {
        const char* name;
        const char* option; // how the tool is given the file; empty: as the input to render
        const char* file;
        const char* expectedMessage;
    };

    const FoundInput foundInputs[] {
        // The framework's XML reader, which the tool gave any --state file (RenderStateFileFuzzer).
        { "StateWithInstructionInQuotes", "--state", "instruction-in-quotes-hang.state", notAState },
        { "StateNotUtf8", "--state", "invalid-utf8-overrun.state", notAState },
        { "StateWithBrokenCharacterNumber", "--state", "broken-character-number-overrun.state", notAState },
        { "StateNestedTooDeep", "--state", "nested-too-deep.state", notAState },
        // The framework's strings on a stray UTF-8 lead byte, and its reader of numbers on
        // "0e900" (RenderAutomationFuzzer).
        { "AutomationNotUtf8", "--automation", "automation-malformed-utf8.txt", "automation-malformed-utf8.txt is not text in UTF-8" },
        { "AutomationTimeNotANumber", "--automation", "automation-time-zero-e900.txt",
          "automation-time-zero-e900.txt line 1: \"0e900\" is not a time in seconds" },
        // An AIFF header whose sample size the framework reads as 4294960656 bits sent its reader
        // into an endless loop (RenderAudioInputFuzzer).
        { "InputWithHugeSamples", "", "aiff-huge-sample-size.aiff",
          "aiff-huge-sample-size.aiff has samples of 4294960656 bits; only 8 to 64 bits can be read" },
        // A WAV format chunk whose byte rate the framework's reader divides by a rate of -1, which
        // overflows and stops the program (RenderAudioInputFuzzer).
        { "WavWithOverflowingByteRate", "", "wav-byte-rate-overflow.wav",
          "wav-byte-rate-overflow.wav: not a readable WAV, AIFF or FLAC file" },
        // A list of cue labels that claims to run past the end of the file: the framework's WAV
        // reader looped forever at its end (RenderAudioInputFuzzer).
        { "WavWithCueLabelsPastTheEnd", "", "wav-cue-label-list-past-the-end.wav",
          "wav-cue-label-list-past-the-end.wav: not a readable WAV, AIFF or FLAC file" },
        // A cue chunk that claims 4 GB, which the framework's WAV reader allocated whole
        // (RenderAudioInputFuzzer).
        { "WavWithCueChunkClaimingGigabytes", "", "wav-cue-chunk-claims-gigabytes.wav",
          "wav-cue-chunk-claims-gigabytes.wav: not a readable WAV, AIFF or FLAC file" },
    };

    class RenderToolFoundInput : public RenderTool, public ::testing::WithParamInterface<FoundInput>
    {};
}

TEST_P (RenderToolFoundInput, IsRefusedInOneLine)
{
    const auto& found = GetParam();
    const auto file = juce::File (DUZOZOD_FOUND_BY_FUZZING).getChildFile (found.file).getFullPathName();
    const auto arguments = juce::String (found.option).isEmpty() ? juce::StringArray { file, output.getFullPathName() }
                                                               : render ({ found.option, file });
    expectOneLineFailure (runTool (arguments), found.expectedMessage);
    EXPECT_FALSE (output.exists());
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderToolFoundInput, ::testing::ValuesIn (foundInputs),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (RenderTool, RefusesADamagedVst3PresetFile)
{
    juce::MemoryBlock preset;
    ASSERT_TRUE (vst3PresetFolder().getChildFile (duzozod::factoryPresets().front().name + ".vstpreset").loadFileAsData (preset));
    const auto damaged = folder.getChildFile ("damaged.vstpreset");
    ASSERT_TRUE (damaged.replaceWithData (preset.getData(), 60));

    expectOneLineFailure (runTool (render ({ "--state", damaged.getFullPathName() })),
                          "damaged.vstpreset is damaged or a VST3 preset of another plug-in");
    EXPECT_FALSE (output.exists());
}

// Found by RenderStateFileFuzzer: the reader ends a DOCTYPE at its first '>', even inside quotes,
// and parsed the nesting after it, which overflowed the tool's stack. Made here rather than kept
// as a file: it takes some 150 kB to overflow a release build's stack.
TEST_F (RenderTool, RefusesAStateThatHidesDeepNestingInADoctype)
{
    const auto state = folder.getChildFile ("doctype.state");
    const auto blob = processor_support::envelope ("<!DOCTYPE VST3PluginState='>" + juce::String::repeatedString ("<a>", 50000) + "'>");
    ASSERT_TRUE (state.replaceWithData (blob.getData(), blob.getSize()));

    expectOneLineFailure (runTool (render ({ "--state", state.getFullPathName() })),
                          "doctype.state is neither a state saved by --save-state nor a .vstpreset file");
    EXPECT_FALSE (output.exists());
}

TEST_F (RenderTool, MalformedAutomationLineIsNamedByNumber)
{
    const auto automation = folder.getChildFile ("moves.txt");
    automation.replaceWithText ("# moves\n0.5 lp_freq 900\nsoon lp_freq 400\n");
    expectOneLineFailure (runTool (render ({ "--automation", automation.getFullPathName() })),
                          "moves.txt line 3: \"soon\" is not a time in seconds");
    EXPECT_FALSE (output.exists());
}

TEST_F (RenderTool, MissingOrUnreadableInputIsAnError)
{
    input.deleteFile();
    expectOneLineFailure (runTool (render ({})), "in.wav: no such file");

    input.replaceWithText ("not audio");
    expectOneLineFailure (runTool (render ({})), "in.wav: not a readable WAV, AIFF or FLAC file");
    EXPECT_FALSE (output.exists());
}

TEST_F (RenderTool, RefusesAnOutputFolderThatDoesNotExist)
{
    output = folder.getChildFile ("missing/out.wav");
    expectOneLineFailure (runTool (render ({})), "missing/out.wav: no such folder to write into");
}

TEST_F (RenderTool, RefusesMoreThanTwoChannels)
{
    juce::AudioBuffer<float> fourChannels (4, 480);
    fourChannels.clear();
    writeWav (input, fourChannels);

    expectOneLineFailure (runTool (render ({})), "has 4 channels; only mono and stereo files can be rendered");
    EXPECT_FALSE (output.exists());
}

TEST_F (RenderTool, NeverOverwritesItsInputEvenThroughALink)
{
    const auto before = input.loadFileAsString();
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_TRUE (input.createSymbolicLink (link, true));

    for (const auto& target : { input, link })
    {
        expectOneLineFailure (runTool ({ input.getFullPathName(), target.getFullPathName() }), "refusing to overwrite the input");
        expectOneLineFailure (runTool ({ link.getFullPathName(), input.getFullPathName() }), "refusing to overwrite the input");
    }
    EXPECT_EQ (input.loadFileAsString(), before);
}
