/*
 * Plans and runs a batch render. planBatch expands folders into their audio files and, before
 * anything runs, marks each job whose output would clash with an input or with another job.
 * renderBatch shares one BatchRun among one thread per worker; each thread claims the next job
 * index from an atomic counter and renders it with its own plug-in instance. Meanwhile the calling
 * thread runs the message loop, where a timer draws the shared bar, until the last thread stops
 * that loop and the threads are joined.
 */
#include "BatchRender.h"

#include <atomic>
#include <iostream>
#include <map>
#include <thread>

namespace duzozod
{
    namespace
    {
        constexpr const char* audioExtensions = "wav;aif;aiff;flac";
        constexpr int progressIntervalMs = 100;

        // Only the folder's direct children are taken, then sorted so that the batch runs in name
        // order.
        juce::Array<juce::File> audioFilesIn (const juce::File& folder)
        {
            juce::Array<juce::File> files;
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
                if (file.hasFileExtension (audioExtensions))
                    files.add (file);

            files.sort();
            return files;
        }

        // Only a file that exists can be an input or a link to one.
        juce::String overwrittenInput (const juce::File& output, const juce::Array<juce::File>& inputs)
        {
            if (output.exists())
                for (const auto& input : inputs)
                {
                    // The first input that checkOutputIsNotInput rejects turns its message into
                    // the refusal; an empty result means no clash.
                    try
                    {
                        checkOutputIsNotInput (input, output);
                    }
                    catch (const UserError& e)
                    {
                        return e.what();
                    }
                }
            return {};
        }

        juce::String failureLine (const BatchJob& job, const juce::String& message)
        {
            const auto path = job.input.getFullPathName();
            // The path is added in front only when the message does not already hold it, so it
            // never shows twice.
            return "duzozod-render: " + (message.contains (path) ? message : path + ": " + message);
        }

        juce::String summaryLine (const RenderSettings& settings, const RenderSummary& s)
        {
            return "Rendered " + settings.output.getFullPathName() + ": "
                + juce::String ((double) s.inputSamples / s.sampleRate, 3) + " s at " + juce::String (s.sampleRate)
                + " Hz plus " + juce::String ((double) s.tailSamples / s.sampleRate, 3) + " s of tail, peak "
                + decibelsText (s.output.peak) + ", RMS " + decibelsText (s.output.rms()) + ", "
                + juce::String (s.realTimeFactor(), 1) + " x real time";
        }

        // The shared state of one batch: which file is next, how far each has come, the counts.
        class BatchRun
        {
        public:
            BatchRun (const std::vector<BatchJob>& jobsToRender, Console& consoleToUse, int numWorkers)
                : jobs (jobsToRender), console (consoleToUse), progress (jobs.size()), running (numWorkers) {}

            void work (RenderWorker& worker)
            {
                // next++ hands each index to exactly one thread; once a stop is requested no
                // thread claims another, and the unclaimed jobs count as not started.
                for (auto index = next++; index < jobs.size() && !stopRequested(); index = next++)
                    render (worker, index);

                // Only the last thread out stops the dispatch loop, so renderBatch leaves that
                // loop only after every claimed job is done.
                if (--running == 0)
                    juce::MessageManager::getInstance()->stopDispatchLoop();
            }

            double fraction() const
            {
                double sum = 0.0;
                for (const auto& p : progress)
                    sum += p;
                // The mean of the per-file fractions, e.g. four jobs with one done and one halfway
                // give 1.5 / 4 = 0.375.
                return jobs.empty() ? 1.0 : sum / (double) jobs.size();
            }

            BatchResult result() const
            {
                return { rendered, failed, (int) jobs.size() - rendered - failed };
            }

        private:
            void render (RenderWorker& worker, size_t index)
            {
                const auto& job = jobs[index];
                auto settings = worker.settings;
                settings.input = job.input;
                settings.output = job.output;
                try
                {
                    // A planned refusal is thrown so that it takes the failure path and counts as
                    // failed.
                    if (job.refusal.isNotEmpty())
                        throw UserError (job.refusal.toStdString());

                    // The callback throws once a stop is requested, and otherwise records this
                    // file's fraction for the bar.
                    const auto summary = renderFile (worker.plugin, settings, [this, index] (double f) {
                        if (stopRequested())
                            throw UserError ("interrupted; nothing was written");
                        progress[index] = (float) f;
                    });
                    ++rendered;
                    console.line (std::cout, summaryLine (settings, summary));
                }
                catch (const std::exception& e)
                {
                    ++failed;
                    console.line (std::cerr, failureLine (job, e.what()));
                }
                // Finished or failed, the file counts as whole in the bar's mean.
                progress[index] = 1.0f;
            }

            const std::vector<BatchJob>& jobs;
            Console& console;
            // One slot per job, each written only by the thread that claimed that job and read by
            // the timer on the message thread.
            std::vector<std::atomic<float>> progress;
            std::atomic<size_t> next { 0 };
            std::atomic<int> rendered { 0 }, failed { 0 }, running;
        };

        struct ProgressTimer : juce::Timer
        {
            ProgressTimer (const BatchRun& runToShow, Console& consoleToUse) : run (runToShow), console (consoleToUse)
            {
                startTimer (progressIntervalMs);
            }

            ~ProgressTimer() override { stopTimer(); }

            void timerCallback() override { console.progress (run.fraction()); }

            const BatchRun& run;
            Console& console;
        };
    }

    std::vector<BatchJob> planBatch (const juce::Array<juce::File>& arguments, const juce::File& outputFolder)
    {
        juce::Array<juce::File> inputs;
        for (const auto& argument : arguments)
            inputs.addArray (argument.isDirectory() ? audioFilesIn (argument) : juce::Array<juce::File> { argument });

        std::vector<BatchJob> jobs;
        std::map<juce::String, juce::File> writers; // output path -> the input that renders into it
        for (const auto& input : inputs)
        {
            BatchJob job { input, outputFolder.getChildFile (input.getFileNameWithoutExtension() + ".wav"), {} };
            // emplace keeps the first job for an output path and hands a later one the earlier
            // entry, e.g. a/song.wav then b/song.flac both aim at song.wav, so the second is
            // refused.
            const auto [earlier, isFirst] = writers.emplace (job.output.getFullPathName(), input);
            job.refusal = isFirst ? overwrittenInput (job.output, inputs)
                                  : "its output " + job.output.getFullPathName() + " is already the output of "
                    + earlier->second.getFullPathName() + "; rename one of the two";
            jobs.push_back (std::move (job));
        }
        return jobs;
    }

    BatchResult renderBatch (const std::vector<BatchJob>& jobs, std::vector<RenderWorker>& workers, Console& console)
    {
        BatchRun run (jobs, console, (int) workers.size());
        std::vector<std::thread> threads;
        for (auto& worker : workers)
            threads.emplace_back ([&run, &worker] { run.work (worker); });

        {
            // The hosting layer prepares each file's render under the message thread's lock, so
            // this thread keeps serving messages until the last worker has finished.
            const ProgressTimer timer (run, console);
            // With no workers nothing would ever stop the loop, so it is not entered.
            if (!threads.empty())
                juce::MessageManager::getInstance()->runDispatchLoop();
        }

        // The threads hold references to run and to the workers, so they are joined before either
        // goes away.
        for (auto& thread : threads)
            thread.join();
        return run.result();
    }
}
