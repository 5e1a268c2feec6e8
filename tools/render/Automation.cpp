/*
 * Turns automation text into parameter changes. Each line, stripped of its "#" comment, is split
 * into a time, a parameter ID and a value. The ID is looked up in the ParameterTable, which also
 * normalises the value, and the changes are then sorted by time. A UserError from any line is
 * rethrown with the source name and the line number in front.
 */
#include "Automation.h"

#include "TextFile.h"

#include <algorithm>

namespace duzozod
{
    namespace
    {
        AutomationEvent parseLine (const juce::String& line, const ParameterTable& parameters)
        {
            // The split only settles the time and the ID; the value is cut from the raw line
            // below, so it keeps its inner spaces, as in "1.5 mode Hard Clip" giving "Hard Clip".
            auto tokens = juce::StringArray::fromTokens (line, " \t", "\"");
            tokens.removeEmptyStrings();
            if (tokens.size() < 3)
                throw UserError ("expected \"TIME_SECONDS ID VALUE\"");

            const auto time = tokens[0];
            if (!isPlainNumber (time) || time.getDoubleValue() < 0.0)
                throw UserError ("\"" + time.toStdString() + "\" is not a time in seconds");

            const auto& entry = parameters.find (tokens[1]);
            const auto value = line.trim()
                                   .fromFirstOccurrenceOf (tokens[0], false, false)
                                   .trim()
                                   .fromFirstOccurrenceOf (tokens[1], false, false)
                                   .trim();

            return { time.getDoubleValue(), entry.parameter, ParameterTable::normalisedValue (entry, value) };
        }
    }

    std::vector<AutomationEvent> readAutomation (const juce::File& file, const ParameterTable& parameters)
    {
        if (!file.existsAsFile())
            throw UserError (file.getFullPathName().toStdString() + ": no such automation file");

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return parseAutomation (textOf (bytes, file.getFileName()), parameters, file.getFileName());
    }

    std::vector<AutomationEvent> parseAutomation (const juce::String& text, const ParameterTable& parameters,
                                                  const juce::String& sourceName)
    {
        const auto lines = juce::StringArray::fromLines (text);

        std::vector<AutomationEvent> events;
        for (int i = 0; i < lines.size(); ++i)
        {
            // Line numbers count from one over every line, blank or comment, so they match what an
            // editor shows.
            const auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trim();
            if (line.isEmpty())
                continue;

            try
            {
                events.push_back (parseLine (line, parameters));
            }
            catch (const UserError& e)
            {
                throw UserError (sourceName.toStdString() + " line " + std::to_string (i + 1) + ": " + e.what());
            }
        }

        // A stable sort keeps changes that share a time in the order of the file.
        std::stable_sort (events.begin(), events.end(),
                          [] (const auto& a, const auto& b) { return a.timeSeconds < b.timeSeconds; });
        return events;
    }
}
