#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <stdexcept>

namespace duzozod
{
    // A failure that the user can act on. Its message is one line, fit to print as it is.
    struct UserError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Loads the first plug-in that a module offers (a VST3 bundle path, or an LV2 URI after the
    // format has been told where to search), set up for stereo in and stereo out.
    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format,
                                                           const juce::String& fileOrIdentifier,
                                                           double sampleRate, int blockSize);

    // Loads a VST3 bundle through the framework's VST3 hosting layer.
    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                         double sampleRate, int blockSize);

    // The raw state of a hosted VST3 plug-in's component, as a host keeps it in its project.
    juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& vst3Instance);
}
