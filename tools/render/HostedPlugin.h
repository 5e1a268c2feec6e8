#pragma once

#include "UserError.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace duzozod
{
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

    // The plug-in's own state blob at the start of a JUCE plug-in's VST3 component state, without
    // the trailer that the framework's VST3 layer appends (its bypass state). This is what the
    // framework's other wrappers, LV2 among them, save. Throws a UserError when the component
    // state does not start with such a blob.
    juce::MemoryBlock processorStateInside (const juce::MemoryBlock& componentState);

    // A hosted VST3 plug-in's current settings as a VST3 preset file (the SDK's .vstpreset
    // layout), written by the SDK's own preset code through the framework's hosting layer.
    juce::MemoryBlock vst3PresetFile (juce::AudioPluginInstance& vst3Instance);

    // Loads a VST3 preset file into a hosted VST3 plug-in as a DAW does. Throws a UserError when
    // the file is damaged or made for another plug-in.
    void loadVst3PresetFile (juce::AudioPluginInstance& vst3Instance, const juce::File& file);
}
