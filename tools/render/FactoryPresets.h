#pragma once

#include "ParameterValues.h"

#include <utility>
#include <vector>

namespace duzozod
{
    // One preset of a bank: a name, a one-line description and the controls that make the sound,
    // each as an ID and a value in the control's own units, the way --set takes them.
    struct Preset
    {
        juce::String name, description;
        std::vector<std::pair<juce::String, juce::String>> settings;
    };

    // Reads a bank in the form of presets/factory-presets.txt. Throws a UserError that names the
    // source and the line of the first fault.
    std::vector<Preset> parsePresetBank (const juce::String& text, const juce::String& sourceName);

    // The factory bank that was built into this program from presets/factory-presets.txt.
    const std::vector<Preset>& factoryPresets();

    // A factory preset by name (upper and lower case alike); throws a UserError that points to
    // --list-presets when there is none.
    const Preset& findFactoryPreset (const juce::String& name);

    // Sets every parameter but the host's bypass to the preset's value, or to its default where
    // the preset names none, so that nothing of an earlier sound is left. Throws a UserError that
    // names the preset when one of its values does not fit.
    void applyPreset (const ParameterTable& parameters, const Preset& preset);

    // The name in a form fit for URIs: lower case, each run of other characters one hyphen.
    juce::String presetSlug (const juce::String& name);
}
