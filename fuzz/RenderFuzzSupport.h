#pragma once

#include "FuzzSupport.h"
#include "ParameterValues.h"

#include <charconv>
#include <string>

// What the fuzz targets of the render tool's readers share: the tool's table of the plug-in's
// parameters, and the checks on what a reader accepted or refused.
namespace fuzz_support
{
    // The tool's view of the plug-in's parameters, made once per process. The plug-in runs
    // in-process instead of as a hosted module: its parameters, their texts, ranges and choices
    // are the ones a host sees, each under its own ID, as the tool recovers them from a host.
    inline const duzozod::ParameterTable& renderToolParameters()
    {
        initialiseFrameworkOnce();
        static auto* plugin = new Processor();
        static const auto* table = new duzozod::ParameterTable (plugin->getParameters(), [] (const auto& p) {
            return dynamic_cast<const juce::AudioProcessorParameterWithID&> (p).paramID;
        });
        return *table;
    }

    // The table's entry of a parameter that a reader returned.
    inline const duzozod::ParameterEntry& entryOf (const juce::AudioProcessorParameter* parameter)
    {
        for (const auto& entry : renderToolParameters().entries())
            if (entry.parameter == parameter)
                return entry;

        require (false, "a reader returns one of the table's parameters");
        std::abort();
    }

    // A value as the plug-in shows it, and as a user copies it from the tool's listing.
    inline juce::String shownText (const duzozod::ParameterEntry& entry, float normalised)
    {
        return entry.parameter->getText (normalised, 256).trim();
    }

    // A normalised value that a reader accepted: within [0, 1], and shown as a value the reader
    // takes back to the same shown value, so that what the tool shows it also reads.
    template <typename ReadShownText>
    void requireAcceptedValueSound (const duzozod::ParameterEntry& entry, float normalised, ReadShownText&& readBack)
    {
        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                 "an accepted value is a normalised value within [0, 1]");
        const auto shown = shownText (entry, normalised);
        require (shownText (entry, readBack (shown)) == shown, "a value as the plug-in shows it reads back the same");
    }

    // A refusal starts with the name of what it refuses, as the tool's messages do.
    inline void requireNamesSource (const duzozod::UserError& refusal, const std::string& sourceName)
    {
        require (std::string (refusal.what()).rfind (sourceName + " ", 0) == 0, "a refusal names what it refuses");
    }

    // A number in the shortest text that reads back to the same double.
    inline juce::String exactText (double value)
    {
        char text[32];
        const auto written = std::to_chars (std::begin (text), std::end (text), value);
        return juce::String (text, (size_t) (written.ptr - text));
    }
}
