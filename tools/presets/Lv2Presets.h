#pragma once

#include "FactoryPresets.h"

namespace duzozod
{
    // A preset as an LV2 host reads it: its name, description and the plug-in's state blob.
    struct Lv2Preset
    {
        const Preset& preset;
        juce::MemoryBlock processorState;
    };

    // Writes the presets into an LV2 bundle built by the framework: one Turtle file each under
    // presets/, holding the state as the framework's LV2 wrapper stores it, and an entry each in
    // manifest.ttl, where hosts find them. Presets written by an earlier run are replaced, and the
    // wrapper's own entries are kept. Throws a UserError when the bundle cannot be written.
    void writeLv2Presets (const juce::File& bundle, const juce::String& pluginUri, const std::vector<Lv2Preset>& presets);
}
