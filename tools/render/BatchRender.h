#pragma once

#include "Console.h"
#include "FileRenderer.h"

namespace duzozod
{
    // One file of a batch: where it comes from, where its render goes, and why it will not be
    // rendered when that is clear before rendering starts.
    struct BatchJob
    {
        juce::File input, output;
        juce::String refusal;
    };

    // The files that the arguments name, each folder standing for the WAV, AIFF and FLAC files in
    // it (in name order, without its subfolders). Each file's render goes to the output folder under
    // the file's own name with the extension .wav. A job is refused when its output would overwrite
    // any input of the batch, or when an earlier job of the batch already writes there.
    std::vector<BatchJob> planBatch (const juce::Array<juce::File>& inputs, const juce::File& outputFolder);

    // What a worker thread renders with: a plug-in instance of its own and the settings for it
    // (its automation refers to this instance's parameters); input and output change per file.
    struct RenderWorker
    {
        juce::AudioPluginInstance& plugin;
        RenderSettings settings;
    };

    struct BatchResult
    {
        int rendered = 0, failed = 0, notStarted = 0;
    };

    // Renders the jobs on one thread per worker, each taking the next file as it finishes one, and
    // prints a line for every file as it ends (its summary on stdout, or its failure on stderr)
    // under one progress bar for the whole batch. A failing file leaves no output and stops nothing
    // else; an interrupt lets the files in progress fail cleanly and starts no more. The calling
    // thread must be the message thread: it serves the framework's hosting layer meanwhile.
    BatchResult renderBatch (const std::vector<BatchJob>& jobs, std::vector<RenderWorker>& workers, Console& console);
}
