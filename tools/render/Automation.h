#pragma once

#include "ParameterValues.h"

#include <vector>

namespace duzozod
{
    // One parameter change at a time in the input, in seconds from its start.
    struct AutomationEvent
    {
        double timeSeconds = 0.0;
        juce::AudioProcessorParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    // Reads an automation file: one "TIME_SECONDS ID VALUE" change a line (the value may hold
    // spaces, as choice names do), blank lines and "#" comments allowed. The changes come back in
    // time order. Throws a UserError naming the file and line of the first malformed line.
    std::vector<AutomationEvent> readAutomation (const juce::File& file, const ParameterTable& parameters);

    // The same for the text of such a file; a UserError names sourceName and the line.
    std::vector<AutomationEvent> parseAutomation (const juce::String& text, const ParameterTable& parameters,
                                                  const juce::String& sourceName);
}
