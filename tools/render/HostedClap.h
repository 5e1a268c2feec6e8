// A CLAP plug-in hosted through our own CLAP host (tools/claphost) and seen as the framework's
// plug-in instance, so that the render tool renders, sets parameters and plays automation through
// a .clap module as it does through a VST3 bundle. May use the framework, the CLAP host and the
// CLAP plug-in's parameter IDs (clap/ClapParameters.h).
#pragma once

#include "HostedPlugin.h"

namespace duzozod
{
    // True for a path that names a CLAP module.
    bool isClapModule (const juce::File&);

    // Loads the first plug-in of a .clap module, active at the given rate and block length. Its
    // state (getStateInformation) is the CLAP plug-in's own.
    std::unique_ptr<juce::AudioPluginInstance> loadClap (const juce::File& module, double sampleRate, int blockSize);

    // Gives a plug-in that loadClap made a state it saved; false when the plug-in refuses it.
    bool loadClapState (juce::AudioPluginInstance& clapInstance, const juce::MemoryBlock& state);
}
