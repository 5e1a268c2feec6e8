/*
 * Turns the values a user types for a hosted plug-in's parameters into normalised values, and
 * lists those parameters. The ParameterTable constructor asks the host for each parameter's text
 * at chosen normalised points. From that text it decides whether the parameter is a list of
 * choices or a numeric range, and it keeps one entry per parameter in the host's order. find looks
 * up an entry by trimmed ID, and normalisedValue sends the text to the choice reader or the
 * numeric reader. parseSetting chains these two calls for one "ID=VALUE" argument, and each
 * rejected input becomes a one-line UserError.
 */
#include "ParameterValues.h"

#include <cmath>
#include <cstdlib>

namespace duzozod
{
    namespace
    {
        // Choice lists longer than this are numbers in steps, not menus.
        constexpr int maximumChoices = 64;

        juce::String hostText (const juce::AudioProcessorParameter& p, float normalised)
        {
            return p.getText (normalised, 256).trim();
        }

        juce::StringArray choiceNames (const juce::AudioProcessorParameter& p)
        {
            const int steps = p.getNumSteps();
            // A step count below 2 or above maximumChoices, or a first step whose text reads as a
            // number, makes the parameter numeric; the empty list returned here is what marks a
            // numeric parameter everywhere else.
            if (steps < 2 || steps > maximumChoices || isPlainNumber (hostText (p, 0.0f)))
                return {};

            juce::StringArray names;
            for (int i = 0; i < steps; ++i)
                names.add (hostText (p, (float) i / (float) (steps - 1)));
            return names;
        }

        juce::String withoutUnit (const juce::String& text, const juce::String& unit)
        {
            const auto trimmed = text.trim();
            if (unit.isNotEmpty() && trimmed.endsWithIgnoreCase (unit))
                return trimmed.dropLastCharacters (unit.length()).trim();
            return trimmed;
        }

        juce::String rangeText (const ParameterEntry& e)
        {
            auto text = juce::String (e.minimum) + " to " + juce::String (e.maximum);
            const auto unit = e.parameter->getLabel();
            return unit.isEmpty() ? text : text + " " + unit;
        }

        juce::String choicesText (const ParameterEntry& e)
        {
            juce::StringArray items;
            for (int i = 0; i < e.choices.size(); ++i)
                items.add (juce::String (i) + " \"" + e.choices[i] + "\"");
            return items.joinIntoString (", ");
        }

        // A choice's index as the user types it: digits only, and few enough for the framework's
        // reader of whole numbers, which overflows on a long run of them (two are enough for the
        // longest list of choices).
        bool isTypedIndex (const juce::String& text)
        {
            constexpr int maximumIndexDigits = 2;
            static_assert (maximumChoices < 100);
            return text.isNotEmpty() && text.length() <= maximumIndexDigits && text.containsOnly ("0123456789");
        }

        float choiceValue (const ParameterEntry& e, const juce::String& text)
        {
            const auto trimmed = text.trim().unquoted();
            // A name match, which ignores case, wins over a typed index, so a choice named "1" is
            // found by its name before the index 1 is tried.
            int index = e.choices.indexOf (trimmed, true);
            if (index < 0 && isTypedIndex (trimmed))
                index = trimmed.getIntValue();

            if (!juce::isPositiveAndBelow (index, e.choices.size()))
                throw UserError (e.id.toStdString() + " has no choice \"" + trimmed.toStdString()
                                 + "\"; choose a name or index: " + choicesText (e).toStdString());

            // Index 2 of five choices gives 2 / 4 = 0.5.
            return (float) index / (float) (e.choices.size() - 1);
        }

        float numericValue (const ParameterEntry& e, const juce::String& text)
        {
            const auto number = withoutUnit (text, e.parameter->getLabel());
            if (!isPlainNumber (number))
                throw UserError (e.id.toStdString() + " needs a number from " + rangeText (e).toStdString()
                                 + ", not \"" + text.trim().toStdString() + "\"");

            const auto value = number.getDoubleValue();
            // The bounds are the numbers the host showed at normalised 0 and 1, so the check uses
            // the parameter's own units and not the normalised scale.
            if (value < e.minimum || value > e.maximum)
                throw UserError (e.id.toStdString() + " = " + number.toStdString() + " is out of range: "
                                 + rangeText (e).toStdString());

            // The host converts the unit-free number back itself, so a curved mapping between text
            // and normalised value is kept.
            return e.parameter->getValueForText (number);
        }
    }

    bool isPlainNumber (const juce::String& text)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || !trimmed.containsOnly ("0123456789.-+eE"))
            return false;

        // The framework's number reader, which reads the value afterwards, overflows an int on a
        // long exponent; a double needs three digits at most.
        constexpr int maximumExponentDigits = 3;
        // Either "e" or "E" starts the exponent; with no exponent this is empty and passes the
        // length check, so "1e+007" is accepted and "1e0009" is not.
        const auto exponent = trimmed.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-");
        if (exponent.length() > maximumExponentDigits)
            return false;

        // The framework's reader, which gives the value that is used, must find it finite too: it
        // reads "0e900" as not a number.
        char* end = nullptr;
        const auto value = std::strtod (trimmed.toRawUTF8(), &end);
        // strtod must consume the whole string, which rejects character mixes such as "1.2.3" or
        // "+-" that pass the character filter above.
        return end != nullptr && *end == '\0' && std::isfinite (value) && std::isfinite (trimmed.getDoubleValue());
    }

    ParameterTable::ParameterTable (const juce::Array<juce::AudioProcessorParameter*>& parameters, const UserIdOf& userIdOf)
    {
        for (auto* p : parameters)
        {
            ParameterEntry e;
            e.id = userIdOf (*p);
            e.parameter = p;
            e.choices = choiceNames (*p);
            if (e.choices.isEmpty())
            {
                // Only numeric parameters get a range; for choice parameters the entry keeps its
                // default of 0 to 1.
                e.minimum = hostText (*p, 0.0f).getFloatValue();
                e.maximum = hostText (*p, 1.0f).getFloatValue();
            }
            table.push_back (std::move (e));
        }
    }

    const ParameterEntry& ParameterTable::find (const juce::String& id) const
    {
        // The ID comparison is exact and takes the first match, so of two entries with the same ID
        // only the first can be found.
        for (const auto& e : table)
            if (e.id == id.trim())
                return e;

        juce::StringArray valid;
        for (const auto& e : table)
            valid.add (e.id);

        throw UserError ("unknown parameter \"" + id.trim().toStdString() + "\"; valid IDs: "
                         + valid.joinIntoString (", ").toStdString());
    }

    float ParameterTable::normalisedValue (const ParameterEntry& entry, const juce::String& text)
    {
        return entry.choices.isEmpty() ? numericValue (entry, text) : choiceValue (entry, text);
    }

    juce::String ParameterTable::describe (const ParameterEntry& entry)
    {
        const auto& p = *entry.parameter;
        const auto values = entry.choices.isEmpty() ? rangeText (entry) : "choice of " + choicesText (entry);
        // getName is limited to 64 characters; paddedRight only pads, so a longer ID or name
        // pushes the columns that follow out of line.
        return entry.id.paddedRight (' ', 12) + p.getName (64).paddedRight (' ', 10) + values
            + "; default " + hostText (p, p.getDefaultValue());
    }

    ParameterSetting parseSetting (const ParameterTable& parameters, const juce::String& setting)
    {
        if (!setting.contains ("="))
            throw UserError ("--set needs ID=VALUE, not \"" + setting.toStdString() + "\"");

        // The split is at the first "=", so a value that itself contains "=" reaches the readers
        // whole; find trims the ID, and each reader trims the value.
        const auto& entry = parameters.find (setting.upToFirstOccurrenceOf ("=", false, false));
        return { entry.parameter,
                 ParameterTable::normalisedValue (entry, setting.fromFirstOccurrenceOf ("=", false, false)) };
    }
}
