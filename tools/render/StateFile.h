#pragma once

#include "HostedPlugin.h"

namespace duzozod
{
    // What a file given with --state holds: a VST3 preset file, or a state that --save-state wrote
    // (the framework host's own form, XML in the framework's binary envelope).
    enum class StateFileKind
    {
        vst3Preset,
        hostState
    };

    // True when the data begins as a VST3 preset file does.
    bool looksLikeVst3PresetFile (const juce::MemoryBlock& data);

    // Which of the two the file's bytes are. Throws a UserError naming the file when they are neither.
    StateFileKind stateFileKind (const juce::MemoryBlock& data, const juce::String& fileName);
}
