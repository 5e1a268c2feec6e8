#pragma once

#include "HostedPlugin.h"

#include <functional>
#include <vector>

namespace duzozod
{
    // True for a finite decimal number and nothing else around it but spaces.
    bool isPlainNumber (const juce::String& text);

    // The ID that a user types for the host's own bypass (VST3 "byps", the LV2 "enabled" port).
    inline constexpr const char* bypassId = "bypass";

    // One of a hosted plug-in's parameters with the ID a user types for it: the plug-in's own ID
    // string where the host can recover it, otherwise the host's parameter number.
    struct ParameterEntry
    {
        juce::String id;
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::StringArray choices; // item names, in index order; empty for a numeric parameter
        float minimum = 0.0f, maximum = 1.0f; // a numeric parameter's range in its own units
    };

    // The parameters of a hosted plug-in as its host sees them, in the host's order.
    class ParameterTable
    {
    public:
        // A hosted plug-in's parameters, with the IDs recovered as ParameterEntry says
        // (HostedParameterTable.cpp, on the hosting layer).
        explicit ParameterTable (juce::AudioPluginInstance& instance);

        // Parameters whose user IDs the caller knows, such as a processor's own run in-process.
        using UserIdOf = std::function<juce::String (const juce::AudioProcessorParameter&)>;
        ParameterTable (const juce::Array<juce::AudioProcessorParameter*>& parameters, const UserIdOf& userIdOf);

        const std::vector<ParameterEntry>& entries() const noexcept { return table; }

        // Throws a UserError that lists the valid IDs when there is no such parameter.
        const ParameterEntry& find (const juce::String& id) const;

        // A value as the user writes it (a number in the parameter's own units, with or without
        // its unit, or a choice's name or index) as the parameter's normalised value. Throws a
        // UserError that gives the range or the choices when the value does not fit.
        static float normalisedValue (const ParameterEntry& entry, const juce::String& text);

        // One line for a listing: ID, name, range or choices, unit and default.
        static juce::String describe (const ParameterEntry& entry);

    private:
        std::vector<ParameterEntry> table;
    };

    // What one --set argument asks for: a parameter and its new normalised value.
    struct ParameterSetting
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    // Reads one --set argument, "ID=VALUE" with the value as normalisedValue takes it. Throws a
    // UserError when it is not of that form, names no parameter or gives a value that does not fit.
    ParameterSetting parseSetting (const ParameterTable& parameters, const juce::String& setting);
}
