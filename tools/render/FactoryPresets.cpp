/*
 * Parses the preset bank format and applies presets to a plug-in's parameters. parsePresetBank
 * walks the lines once: a [Name] header closes the previous preset, which must have its
 * description, and opens a new one whose name is checked against the earlier ones. Any other line
 * is an ID = VALUE setting of the open preset. factoryPresets parses the built-in text on its
 * first call and keeps the result for the program's life, and findFactoryPreset and applyPreset
 * work on that bank.
 */
#include "FactoryPresets.h"

namespace duzozod
{
    // presets/factory-presets.txt, zero-terminated, written into the build by tools/render/embed-text.cmake.
    extern const char factoryPresetText[];

    namespace
    {
        constexpr const char* descriptionKey = "description";

        // Preset names become file names on every system that a host runs on, so they keep to
        // characters that are safe everywhere.
        constexpr const char* nameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -";

        bool isHeader (const juce::String& line) { return line.startsWith ("[") && line.endsWith ("]"); }

        // The name is what lies between the brackets, trimmed; two names clash when their slugs
        // match, so "Warm Tape" and "warm-tape" cannot both exist.
        juce::String checkedName (const juce::String& header, const std::vector<Preset>& earlier)
        {
            const auto name = header.substring (1, header.length() - 1).trim();
            if (name.isEmpty() || !name.containsOnly (nameCharacters))
                throw UserError ("a preset name needs letters, digits, spaces or hyphens only, not \"" + name.toStdString() + "\"");

            for (const auto& other : earlier)
                if (presetSlug (other.name) == presetSlug (name))
                    throw UserError ("\"" + name.toStdString() + "\" is too like the earlier preset \""
                                     + other.name.toStdString() + "\"");
            return name;
        }

        void addSetting (Preset& preset, const juce::String& line)
        {
            if (!line.contains ("="))
                throw UserError ("expected \"ID = VALUE\" or a [Preset Name], not \"" + line.toStdString() + "\"");

            // Only the first "=" splits, so a value may itself hold "=" signs.
            const auto id = line.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();
            if (id.isEmpty() || value.isEmpty())
                throw UserError ("expected \"ID = VALUE\", not \"" + line.toStdString() + "\"");

            // description is a field of the preset, allowed once, not a parameter setting.
            if (id == descriptionKey)
            {
                if (preset.description.isNotEmpty())
                    throw UserError ("a second description for \"" + preset.name.toStdString() + "\"");
                preset.description = value;
                return;
            }

            if (id == bypassId)
                throw UserError ("a preset holds the plug-in's sound; the host's bypass is not part of it");
            // A linear search: settings keep their order in the file, and an ID may appear only
            // once.
            for (const auto& [earlierId, earlierValue] : preset.settings)
                if (earlierId == id)
                    throw UserError (id.toStdString() + " is set twice in \"" + preset.name.toStdString() + "\"");

            preset.settings.emplace_back (id, value);
        }

        void checkComplete (const Preset& preset)
        {
            if (preset.description.isEmpty())
                throw UserError ("\"" + preset.name.toStdString() + "\" has no description");
        }

    }

    std::vector<Preset> parsePresetBank (const juce::String& text, const juce::String& sourceName)
    {
        std::vector<Preset> bank;
        const auto lines = juce::StringArray::fromLines (text);
        int lineNumber = 0;

        try
        {
            for (const auto& raw : lines)
            {
                // Counting every raw line, blank or comment too, makes the numbers match the file;
                // a fault found after the loop is reported at the last line.
                ++lineNumber;
                const auto line = raw.trim();
                if (line.isEmpty() || line.startsWith ("#"))
                    continue;

                if (isHeader (line))
                {
                    // A preset is checked for completeness only once its successor starts, and the
                    // last one after the loop.
                    if (!bank.empty())
                        checkComplete (bank.back());
                    bank.push_back ({ checkedName (line, bank), {}, {} });
                }
                else if (bank.empty())
                    throw UserError ("a setting before the first [Preset Name]");
                else
                    addSetting (bank.back(), line);
            }

            if (bank.empty())
                throw UserError ("no [Preset Name] at all");
            checkComplete (bank.back());
        }
        catch (const UserError& e)
        {
            throw UserError (sourceName.toStdString() + " line " + std::to_string (lineNumber) + ": " + e.what());
        }
        return bank;
    }

    const std::vector<Preset>& factoryPresets()
    {
        // A function-local static is built on the first call, and C++ runs that initialisation
        // once even when threads call at the same time.
        static const auto bank = parsePresetBank (juce::String::fromUTF8 (factoryPresetText), "factory-presets.txt");
        return bank;
    }

    const Preset& findFactoryPreset (const juce::String& name)
    {
        // Names that match ignoring case have the same slug and so cannot both be in the bank, so
        // at most one preset can match.
        for (const auto& preset : factoryPresets())
            if (preset.name.equalsIgnoreCase (name.trim()))
                return preset;

        throw UserError ("no factory preset \"" + name.trim().toStdString() + "\"; --list-presets shows them");
    }

    void applyPreset (const ParameterTable& parameters, const Preset& preset)
    {
        try
        {
            // setValue takes normalised values: defaults come from getDefaultValue, and the
            // preset's own-unit values pass through ParameterTable::normalisedValue.
            for (const auto& entry : parameters.entries())
                if (entry.id != bypassId)
                    entry.parameter->setValue (entry.parameter->getDefaultValue());

            for (const auto& [id, value] : preset.settings)
            {
                const auto& entry = parameters.find (id);
                entry.parameter->setValue (ParameterTable::normalisedValue (entry, value));
            }
        }
        catch (const UserError& e)
        {
            throw UserError ("preset \"" + preset.name.toStdString() + "\": " + e.what());
        }
    }

    juce::String presetSlug (const juce::String& name)
    {
        juce::String slug;
        // Letters and digits are kept; any other run becomes one hyphen, never a leading one since
        // the slug is still empty then, and a trailing one is trimmed, e.g. " Big -- Room! " gives
        // "big-room".
        for (auto c : name.toLowerCase())
        {
            if (juce::CharacterFunctions::isLetterOrDigit (c))
                slug << juce::String::charToString (c);
            else if (slug.isNotEmpty() && !slug.endsWith ("-"))
                slug << "-";
        }
        return slug.trimCharactersAtEnd ("-");
    }
}
