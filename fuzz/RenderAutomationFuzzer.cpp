// Feeds arbitrary bytes to the render tool's reader of automation files (tools/render/Automation.*),
// through the tool's reading of a text file (tools/render/TextFile.*). A file is either refused
// with a message that names it (and the line at fault, where there is one), or read into changes
// that are in time order, each at a finite time that is not negative, of one of the plug-in's
// parameters, to a normalised value within [0, 1]; and each change, written back as a line with
// the value as the plug-in shows it, reads back at the same time, for the same parameter, to the
// same shown value.
#include "RenderFuzzSupport.h"

#include "Automation.h"
#include "TextFile.h"

using namespace fuzz_support;

namespace
{
    const std::string sourceName = "automation.txt";

    std::vector<duzozod::AutomationEvent> read (const juce::String& text)
    {
        return duzozod::parseAutomation (text, renderToolParameters(), sourceName);
    }

    void requireChangeReadsBack (const duzozod::AutomationEvent& change)
    {
        const auto& entry = entryOf (change.parameter);
        requireAcceptedValueSound (entry, change.normalisedValue, [&] (const juce::String& shown) {
            const auto again = read (exactText (change.timeSeconds) + " " + entry.id + " " + shown);
            require (again.size() == 1 && again[0].parameter == change.parameter
                         && again[0].timeSeconds == change.timeSeconds,
                     "a change written back reads back at the same time, for the same parameter");
            return again[0].normalisedValue;
        });
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    std::vector<duzozod::AutomationEvent> changes;
    try
    {
        changes = read (duzozod::textOf ({ data, size }, sourceName));
    }
    catch (const duzozod::UserError& refusal)
    {
        requireNamesSource (refusal, sourceName);
        return 0;
    }

    double previous = 0.0;
    for (const auto& change : changes)
    {
        require (std::isfinite (change.timeSeconds) && change.timeSeconds >= previous,
                 "changes come at finite times, not negative, in time order");
        previous = change.timeSeconds;
        requireChangeReadsBack (change);
    }
    return 0;
}
