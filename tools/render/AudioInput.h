#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace duzozod
{
    // A reader of the audio that a stream holds (WAV, AIFF or FLAC, through the framework's readers),
    // checked as the renderer needs it: mono or stereo, samples of 8 to 64 bits, a sample rate and
    // at least one sample.
    // Throws a UserError that names the input when it is none of that.
    std::unique_ptr<juce::AudioFormatReader> openAudioInput (std::unique_ptr<juce::InputStream> stream,
                                                             const juce::String& inputName);

    // Fills a stereo block from the input, from the given sample on; a mono input feeds both
    // channels; past the input's end, silence lets the plug-in's tail ring out.
    void readInputBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block,
                         juce::int64 position, int numSamples);
}
