// The factory presets as LV2 presets: the values of the LV2 plug-in's control ports, written into
// its bundle. May use the framework and the parameter table.
#pragma once

#include "FactoryPresets.h"

namespace duzozod
{
    // A preset as an LV2 host reads it: its name, description and the processor's state blob with
    // its twelve values, as the VST3 module saves it for the preset.
    struct Lv2Preset
    {
        const Preset& preset;
        juce::MemoryBlock processorState;
    };

    // Writes the presets into the LV2 bundle: one Turtle file each under presets/, holding every
    // parameter's port value, and an entry each in manifest.ttl, where hosts find them. Each value
    // is the shortest decimal that the plug-in takes to exactly the value in the processor's
    // state, so an LV2 host's preset gives the VST3 preset's sound. Presets written by an earlier
    // run are replaced, and the description's own entries are kept. Throws a UserError when the
    // bundle cannot be written or a state lacks a parameter.
    void writeLv2Presets (const juce::File& bundle, const juce::String& pluginUri, const std::vector<Lv2Preset>& presets);
}
