/*
 * Renders one audio file through a hosted plug-in into a stereo WAV file, offline and block by
 * block. renderFile checks the settings, opens the input and prepares the plug-in at the input's
 * sample rate. It writes through openWavWriter into a temporary file beside the output, which
 * replaces the target only after the last block. Each block is read, measured into the input
 * Levels, given its due automation, processed, measured into the output Levels and written, then
 * progress is reported. The RenderSummary returned holds the rate, sample counts, levels and time
 * taken.
 */
#include "FileRenderer.h"

#include "AudioInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>

namespace duzozod
{
    namespace
    {
        constexpr int stereo = 2;

        std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file)
        {
            if (!file.existsAsFile())
                throw UserError (file.getFullPathName().toStdString() + ": no such file");

            auto stream = file.createInputStream();
            if (stream == nullptr)
                throw UserError (file.getFullPathName().toStdString() + ": cannot be opened for reading");

            return openAudioInput (std::move (stream), file.getFullPathName());
        }

        int bitsPerSample (SampleFormat format)
        {
            switch (format)
            {
                case SampleFormat::int16: return 16;
                case SampleFormat::int24: return 24;
                case SampleFormat::float32: return 32; // the framework writes 32-bit WAV data as float
            }
            return 24;
        }
    }

    std::unique_ptr<juce::AudioFormatWriter> openWavWriter (const juce::File& file, double sampleRate, SampleFormat format)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (!stream->openedOk())
            throw UserError ("cannot write " + file.getFullPathName().toStdString() + ": "
                             + stream->getStatus().getErrorMessage().toStdString());

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, stereo, bitsPerSample (format), {}, 0));
        if (writer == nullptr)
            throw UserError ("cannot write a WAV file at " + std::to_string (sampleRate) + " Hz");
        // Released only once a writer exists: until then the unique_ptr deletes the stream when
        // one of the throws above fires.
        stream.release(); // the writer owns it now
        return writer;
    }

    namespace
    {
        // next is a cursor the caller keeps across blocks. Each call applies every event timed at
        // or before the block's start and stops at the first later one, so events must be in time
        // order and each is applied once. Example: events at 0.0, 0.01 and 0.02 s, with 512-sample
        // blocks at 48000 Hz starting at 0, 0.0107 and 0.0213 s, are applied at the first, second
        // and third block.
        void applyDueAutomation (const std::vector<AutomationEvent>& events, size_t& next, double blockStartSeconds)
        {
            for (; next < events.size() && events[next].timeSeconds <= blockStartSeconds; ++next)
                events[next].parameter->setValue (events[next].normalisedValue);
        }

        // Rounds up to whole samples. No tail is rendered when it is turned off or its length is
        // zero, negative, infinite or NaN. Example: 1.5 s at 44100 Hz gives 66150 samples.
        juce::int64 tailSamples (juce::AudioPluginInstance& plugin, double sampleRate, bool renderTail)
        {
            const auto seconds = renderTail ? plugin.getTailLengthSeconds() : 0.0;
            return std::isfinite (seconds) && seconds > 0.0 ? (juce::int64) std::ceil (seconds * sampleRate) : 0;
        }

        std::filesystem::path resolved (const juce::File& file)
        {
            std::error_code ignored;
            return std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), ignored);
        }
    }

    // Takes every channel but only the first numSamples frames, and counts channel-samples, so RMS
    // covers all channels together: a 2-channel block of 100 frames adds 200.
    void Levels::add (const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto x = buffer.getSample (ch, i);
                peak = std::max (peak, std::abs (x));
                sumOfSquares += (double) x * x;
            }
        samples += (juce::int64) numSamples * buffer.getNumChannels();
    }

    double Levels::rms() const noexcept
    {
        return samples > 0 ? std::sqrt (sumOfSquares / (double) samples) : 0.0;
    }

    double RenderSummary::realTimeFactor() const noexcept
    {
        // Example: 480000 input and 48000 tail samples at 48000 Hz make 11 s of audio; rendered in
        // 2 s that is 5.5. The 1e-9 floor avoids dividing by a zero time.
        return (double) (inputSamples + tailSamples) / sampleRate / std::max (secondsTaken, 1e-9);
    }

    juce::String decibelsText (double gain)
    {
        return juce::String (juce::Decibels::gainToDecibels (gain, -150.0), 1) + " dBFS";
    }

    void checkOutputIsNotInput (const juce::File& input, const juce::File& output)
    {
        // Both tests are needed. Resolved paths catch an output not yet created that would land on
        // the input through a linked folder, and equivalent catches hard links, whose paths
        // differ; its error, as for a missing output, leaves it false.
        std::error_code ignored;
        const auto in = input.getFullPathName().toStdString();
        const auto out = output.getFullPathName().toStdString();
        if (resolved (input) == resolved (output) || std::filesystem::equivalent (in, out, ignored))
            throw UserError ("refusing to overwrite the input " + in + " with the output");
    }

    RenderSummary renderFile (juce::AudioPluginInstance& plugin, const RenderSettings& settings,
                              const std::function<void (double)>& progress)
    {
        if (settings.blockSize < 1)
            throw UserError ("the block size must be at least 1 sample");
        checkOutputIsNotInput (settings.input, settings.output);
        if (!settings.output.getParentDirectory().isDirectory())
            throw UserError (settings.output.getFullPathName().toStdString() + ": no such folder to write into");

        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto reader = openInput (settings.input);

        RenderSummary summary;
        summary.sampleRate = reader->sampleRate;
        summary.inputSamples = reader->lengthInSamples;

        plugin.setNonRealtime (true);
        plugin.prepareToPlay (summary.sampleRate, settings.blockSize);
        summary.tailSamples = tailSamples (plugin, summary.sampleRate, settings.renderTail);

        // Any throw below deletes the temporary file in its destructor, so the output path only
        // ever receives a complete render. The inner scope closes the writer before the move.
        juce::TemporaryFile temporary (settings.output);
        {
            auto writer = openWavWriter (temporary.getFile(), summary.sampleRate, settings.format);
            juce::AudioBuffer<float> block (stereo, settings.blockSize);
            juce::MidiBuffer noMidi;
            size_t nextEvent = 0;
            const auto total = summary.inputSamples + summary.tailSamples;

            // Example: 1000 input samples, 200 of tail and blocks of 512 give blocks of 512, 512
            // and 176. The second adds only 488 samples to the input levels and the third adds
            // none.
            for (juce::int64 position = 0; position < total; position += settings.blockSize)
            {
                const auto numSamples = (int) std::min<juce::int64> (settings.blockSize, total - position);
                block.setSize (stereo, numSamples, false, false, true);
                readInputBlock (*reader, block, position, numSamples);
                if (position < summary.inputSamples)
                    summary.input.add (block, (int) std::min<juce::int64> (numSamples, summary.inputSamples - position));

                applyDueAutomation (settings.automation, nextEvent, (double) position / summary.sampleRate);
                plugin.processBlock (block, noMidi);
                summary.output.add (block, numSamples);

                if (!writer->writeFromAudioSampleBuffer (block, 0, numSamples))
                    throw UserError ("cannot write " + settings.output.getFullPathName().toStdString()
                                     + ": the disk may be full");
                progress ((double) (position + numSamples) / (double) total);
            }
        }
        plugin.releaseResources();

        if (!temporary.overwriteTargetFileWithTemporary())
            throw UserError ("cannot move the finished render to " + settings.output.getFullPathName().toStdString());

        summary.secondsTaken = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        return summary;
    }
}
