// duzozod-render's batch mode run as a user runs it: many files into one folder, in parallel, every
// file keeping the promises that a single render keeps.

#include "HostTestHelpers.h"

namespace
{
    using namespace host_testing;

    constexpr int manyFiles = 100;
    constexpr int shortLength = 2400; // 50 ms

    // A short tone of its own for every file, so that outputs mixed up between files would show.
    juce::AudioBuffer<float> shortInput (int index)
    {
        juce::AudioBuffer<float> audio (2, shortLength);
        for (int i = 0; i < shortLength; ++i)
        {
            // The frequency scales with index + 1, so index 0 still gets a moving tone and no two
            // files share a waveform. The right channel is an inverted, halved copy, so swapped
            // channels would also show in the comparison.
            const auto x = 0.6f * std::sin ((float) i * 0.004f * (float) (index + 1));
            audio.setSample (0, i, x);
            audio.setSample (1, i, -0.5f * x);
        }
        return audio;
    }

    // Keeps, in their order, the lines of the tool's captured output that begin with start. The
    // tests use it to count per-file error lines and per-file "Rendered" lines apart from the
    // summary line.
    juce::StringArray linesStartingWith (const Run& run, const juce::String& start)
    {
        juce::StringArray found;
        for (const auto& line : juce::StringArray::fromLines (run.output))
            if (line.startsWith (start))
                found.add (line);
        return found;
    }

    // Fixture with an input folder "in" and an output folder "out" inside the scratch folder. Only
    // the input folder is created here; the output folder is left to the tool.
    class BatchRender : public ScratchFolderTest
    {
    protected:
        juce::File inputs = folder.getChildFile ("in");
        juce::File outputs = folder.getChildFile ("out");

        void SetUp() override
        {
            ScratchFolderTest::SetUp();
            // Asserting inside SetUp ends the test before any file is written if the folder cannot
            // be made.
            ASSERT_TRUE (inputs.createDirectory());
        }

        juce::File input (int index) const
        {
            // Names run from take000.wav to take099.wav. Padding to three digits makes name order
            // match index order, which matters because a folder stands for its files in name
            // order.
            return inputs.getChildFile ("take" + juce::String (index).paddedLeft ('0', 3) + ".wav");
        }

        static host_testing::Run renderBatch (juce::StringArray arguments)
        {
            // Every batch renders without a tail, to 32-bit float, at the helpers' block size.
            // That lets each output be compared sample for sample with an in-process play-through.
            arguments.addArray ({ "--no-tail", "--bits", "32f", "--block", juce::String (blockSize) });
            return runTool (arguments);
        }
    };
}

TEST_F (BatchRender, RendersAHundredShortFilesAndReportsTheOneBrokenFileAlone)
{
    for (int i = 0; i < manyFiles; ++i)
        writeWav (input (i), shortInput (i));
    const auto broken = inputs.getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");
    const auto& preset = duzozod::findFactoryPreset ("Wobble Fold");

    // The input folder is passed whole, so the broken file is picked up with the hundred takes and
    // the summary counts 101.
    const auto run = renderBatch ({ inputs.getFullPathName(), "--out-dir", outputs.getFullPathName(),
                                    "--preset", preset.name });

    // One failed file makes the exit code 1 even though the other hundred render.
    EXPECT_EQ (run.exitCode, 1) << run.output;
    const auto failures = linesStartingWith (run, "duzozod-render: ");
    // Exactly one line carries the tool's error prefix. The good files report nothing under it.
    ASSERT_EQ (failures.size(), 1) << run.output;
    EXPECT_TRUE (failures[0].contains (broken.getFullPathName() + ": not a readable WAV, AIFF or FLAC file")) << failures[0];
    EXPECT_EQ (linesStartingWith (run, "Rendered " + outputs.getFullPathName() + "/take").size(), manyFiles) << run.output;
    EXPECT_TRUE (run.output.contains ("Rendered 100 of 101 files into " + outputs.getFullPathName())) << run.output;
    EXPECT_TRUE (run.output.contains ("; 1 failed")) << run.output;
    // The output is captured through a pipe, so a carriage return would mean a progress bar was
    // drawn there.
    EXPECT_FALSE (run.output.contains ("\r")) << "a progress bar went into a pipe";

    // Each file's own render and nothing else: no temporary files, nothing for the broken file.
    EXPECT_EQ (outputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), manyFiles);
    // Each written file must equal a processor run in process with the same preset over that
    // file's own tone. firstDifference gives -1 only when the two buffers agree throughout.
    for (int i = 0; i < manyFiles; ++i)
    {
        SCOPED_TRACE (i);
        DuzozodFiltersAudioProcessor processor;
        applyPresetInProcess (processor, preset);
        EXPECT_EQ (firstDifference (readWav (outputs.getChildFile (input (i).getFileName())),
                                    playThrough (processor, shortInput (i))),
                   -1);
    }
}

TEST_F (BatchRender, NeverWritesOverAnInputOfTheBatchNorTwiceIntoOneFile)
{
    // "a.aiff" holds WAV data, which the reader recognises whatever the name: its render would be a.wav.
    const auto a = inputs.getChildFile ("a.wav"), aiff = inputs.getChildFile ("a.aiff"), b = inputs.getChildFile ("b.wav");
    // All three files hold the same WAV data, whatever their extension.
    for (const auto& file : { a, aiff, b })
        writeWav (file, shortInput (1));
    // A snapshot of the two .wav inputs, to show afterwards that the refused renders left them
    // untouched.
    const auto before = a.loadFileAsString() + b.loadFileAsString();

    const auto intoInputs = renderBatch ({ a.getFullPathName(), aiff.getFullPathName(), b.getFullPathName(),
                                           "--out-dir", inputs.getFullPathName() });
    EXPECT_EQ (intoInputs.exitCode, 1);
    // The renders of a.wav and b.wav into their own folder would be the inputs themselves, hence
    // two refusals. a.aiff maps to a.wav, which a.wav already claimed, so it is reported as a
    // second writer rather than as an overwrite.
    EXPECT_EQ (linesStartingWith (intoInputs, "duzozod-render: refusing to overwrite the input").size(), 2) << intoInputs.output;
    EXPECT_EQ (linesStartingWith (intoInputs, "duzozod-render: " + aiff.getFullPathName() + ": its output " + a.getFullPathName() + " is already the output of").size(), 1) << intoInputs.output;
    EXPECT_TRUE (intoInputs.output.contains ("Rendered 0 of 3 files")) << intoInputs.output;
    EXPECT_EQ (a.loadFileAsString() + b.loadFileAsString(), before);
    // Nothing was added to the input folder, not even a temporary file.
    EXPECT_EQ (inputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);

    // Elsewhere the same batch renders a.wav and b.wav; a.aiff still may not overwrite a.wav's render.
    const auto elsewhere = renderBatch ({ a.getFullPathName(), aiff.getFullPathName(), b.getFullPathName(),
                                          "--out-dir", outputs.getFullPathName() });
    // The exit code stays 1 because a.aiff is still refused in the other folder.
    EXPECT_EQ (elsewhere.exitCode, 1);
    EXPECT_TRUE (elsewhere.output.contains ("Rendered 2 of 3 files")) << elsewhere.output;
    EXPECT_EQ (outputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

// Folders stand for the audio files in them, in name order; other files are left alone.
TEST_F (BatchRender, TakesFoldersAndFilesTogetherAndWritesEachUnderItsOwnName)
{
    writeWav (input (1), shortInput (1));
    writeWav (input (2), shortInput (2));
    inputs.getChildFile ("notes.txt").replaceWithText ("not for rendering");
    const auto single = folder.getChildFile ("single.wav");
    writeWav (single, shortInput (3));

    const auto run = renderBatch ({ inputs.getFullPathName(), single.getFullPathName(), "--out-dir",
                                    outputs.getFullPathName(), "--jobs", "2", "--set", "drive=0.5" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("Rendered 3 of 3 files")) << run.output;

    juce::StringArray written;
    for (const auto& file : outputs.findChildFiles (juce::File::findFiles, false, "*"))
        written.add (file.getFileName());
    // Sorting the names makes the comparison independent of the order in which the two jobs
    // finished.
    written.sort (false);
    // notes.txt was skipped, and single.wav kept its own name next to the folder's takes.
    EXPECT_EQ (written, juce::StringArray ({ "single.wav", "take001.wav", "take002.wav" }));
}
