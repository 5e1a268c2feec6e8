#pragma once

#include "Automation.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace duzozod
{
    enum class SampleFormat
    {
        int16,
        int24,
        float32
    };

    struct RenderSettings
    {
        juce::File input, output;
        int blockSize = 512;
        SampleFormat format = SampleFormat::int24;
        bool renderTail = true;
        std::vector<AutomationEvent> automation;
    };

    struct Levels
    {
        float peak = 0.0f;
        double sumOfSquares = 0.0;
        juce::int64 samples = 0;

        void add (const juce::AudioBuffer<float>& buffer, int numSamples);
        double rms() const noexcept;
    };

    struct RenderSummary
    {
        double sampleRate = 0.0;
        juce::int64 inputSamples = 0, tailSamples = 0;
        Levels input, output;
        double secondsTaken = 0.0;

        // Seconds of audio rendered (input and tail) per second taken.
        double realTimeFactor() const noexcept;
    };

    // A level as text in decibels relative to full scale, one decimal.
    juce::String decibelsText (double gain);

    // Renders the input file through the plug-in into a WAV file at the input's rate, with the
    // plug-in's tail after the input unless told otherwise. The output appears only once the
    // render is complete: until then it is a temporary file beside it, which any failure removes.
    // Reports progress as a fraction from 0 to 1.
    RenderSummary renderFile (juce::AudioPluginInstance& plugin, const RenderSettings& settings,
                              const std::function<void (double)>& progress);

    // A stereo WAV writer on the file; throws a UserError when the file cannot be written.
    std::unique_ptr<juce::AudioFormatWriter> openWavWriter (const juce::File& file, double sampleRate, SampleFormat format);

    // Refuses an output that would overwrite the input, whatever links lead to either.
    void checkOutputIsNotInput (const juce::File& input, const juce::File& output);
}
