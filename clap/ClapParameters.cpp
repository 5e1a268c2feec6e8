// The CLAP plug-in's parameter IDs, descriptions and texts, from the parameter table.
#include "ClapParameters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace clapplugin
{
    namespace
    {
        // The bypass's two texts, indexed by its value: 0 shows the first and 1 the second.
        // valueOfText takes either name in any case, or the index 0 or 1.
        constexpr const char* bypassTexts[] = { "Off", "On" };

        // Decimal places that show a value on the parameter's steps (0.01: two, 0.1: one), as the
        // processor's parameters show their values.
        int decimalsOf (const engine::ParameterInfo& p) noexcept
        {
            // Multiplies the step by ten until it is whole within 1.0e-6, counting each
            // multiplication, up to seven. Example: a step of 0.05 becomes 0.5 and then 5.0, so
            // two decimals; a step of 1 or 0 gives none.
            int decimals = 0;
            for (float step = p.step; decimals < 7 && std::abs (step - std::round (step)) > 1.0e-6f; step *= 10.0f)
                ++decimals;
            return decimals;
        }

        bool equalIgnoringCase (std::string_view a, std::string_view b) noexcept
        {
            // The sizes are compared first, so std::equal never reads past the end of b.
            return a.size() == b.size()
                   && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) {
                          // The cast to unsigned char keeps std::tolower away from negative char
                          // values, which it does not accept.
                          return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y);
                      });
        }

        std::string_view trimmed (std::string_view text) noexcept
        {
            const auto isSpace = [] (char c) { return std::isspace ((unsigned char) c) != 0; };
            // Text made only of spaces ends up empty.
            while (!text.empty() && isSpace (text.front()))
                text.remove_prefix (1);
            while (!text.empty() && isSpace (text.back()))
                text.remove_suffix (1);
            return text;
        }

        // A whole text that is a finite number, optionally followed by the given unit.
        std::optional<double> numberOf (std::string_view text, std::string_view unit) noexcept
        {
            text = trimmed (text);
            // std::from_chars takes no leading '+' and skips no spaces, so the text is trimmed and
            // the sign is dropped here: " +3 " reads as 3.
            if (!text.empty() && text.front() == '+')
                text.remove_prefix (1);
            double number = 0.0;
            const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), number);
            // Refuses text with no number, and values out of double's range; "inf" and "nan"
            // parse, but the finiteness test refuses them.
            if (error != std::errc() || !std::isfinite (number))
                return std::nullopt;
            // After the number only spaces may follow, or the unit in any case. With unit "Hz",
            // "120 hz" reads 120 and "120 kHz" gives nothing; with no unit, any trailing text
            // gives nothing.
            const auto rest = trimmed (text.substr ((size_t) (end - text.data())));
            if (!rest.empty() && (unit.empty() || !equalIgnoringCase (rest, unit)))
                return std::nullopt;
            return number;
        }

        std::optional<double> itemOf (const char* const* names, int count, std::string_view text) noexcept
        {
            text = trimmed (text);
            // Names are tried before numbers, so an item's name always wins. A number must then be
            // a whole index in range: with two items, "1" gives 1, while "1.5" and "2" give
            // nothing.
            for (int i = 0; i < count; ++i)
                if (equalIgnoringCase (text, names[i]))
                    return (double) i;
            const auto index = numberOf (text, {});
            if (index && *index >= 0.0 && *index <= count - 1 && *index == std::floor (*index))
                return index;
            return std::nullopt;
        }

    }

    clap_id idOfIndex (int index) noexcept
    {
        // Each ID depends only on a name string, never on the index it sits at.
        return idOfName (index == bypassIndex ? bypassName : engine::parameterTable[(size_t) index].id);
    }

    std::optional<int> indexOfId (clap_id id) noexcept
    {
        // Hashes each index's name in turn until one matches, so an unknown ID costs a pass over
        // every parameter.
        for (int i = 0; i < numHostParameters; ++i)
            if (idOfIndex (i) == id)
                return i;
        return std::nullopt;
    }

    clap_param_info_t describe (int index) noexcept
    {
        // Zero-initialised, so the bypass's minimum and default come out as 0.
        clap_param_info_t info {};
        info.id = idOfIndex (index);
        info.flags = CLAP_PARAM_IS_AUTOMATABLE;
        if (index == bypassIndex)
        {
            info.flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS;
            copyName ("Bypass", info.name);
            info.max_value = 1.0;
            return info;
        }

        const auto& p = engine::parameterTable[(size_t) index];
        if (p.isChoice())
            info.flags |= CLAP_PARAM_IS_STEPPED;
        copyName (p.name, info.name);
        info.min_value = p.minimum;
        info.max_value = p.maximum;
        info.default_value = p.defaultValue;
        return info;
    }

    std::optional<float> valueFromHost (int index, double plain) noexcept
    {
        if (!std::isfinite (plain))
            return std::nullopt;
        if (index == bypassIndex)
            return plain > 0.5 ? 1.0f : 0.0f;
        const auto& p = engine::parameterTable[(size_t) index];
        // Clamped before it is put on the steps, so a plain value of 1e9 starts from the maximum.
        const double inRange = std::clamp (plain, (double) p.minimum, (double) p.maximum);
        return engine::onParameterSteps (p, (float) inRange);
    }

    bool textOf (int index, double plain, char* text, std::uint32_t size) noexcept
    {
        // The text shows the value the parameter would take from this plain value, after clamping
        // and steps, not the raw value.
        const auto value = valueFromHost (index, plain);
        if (!value)
            return copyText ("-", text, size);
        if (index == bypassIndex)
            return copyText (bypassTexts[*value > 0.5f ? 1 : 0], text, size);

        const auto& p = engine::parameterTable[(size_t) index];
        if (p.isChoice())
            return copyText (p.choices[(int) *value], text, size);

        char number[48];
        const auto written = std::to_chars (number, number + sizeof number, *value, std::chars_format::fixed, decimalsOf (p));
        std::string_view shown (number, (size_t) (written.ptr - number));
        // A value made only of '-', '0' and '.' is a negative one that rounds to zero, such as
        // -0.001 with two decimals; its sign is dropped.
        if (shown.find_first_not_of ("-0.") == std::string_view::npos)
            shown.remove_prefix (shown.front() == '-' ? 1 : 0); // no "-0.00"
        char withUnit[64];
        // A space goes between number and unit only when there is a unit: "120.0 Hz" but "0.40".
        const int length = std::snprintf (withUnit, sizeof withUnit, *p.unit != '\0' ? "%.*s %s" : "%.*s%s",
                                          (int) shown.size(), shown.data(), p.unit);
        return length > 0 && copyText ({ withUnit, (size_t) length }, text, size);
    }

    std::optional<double> valueOfText (int index, const char* text) noexcept
    {
        if (text == nullptr)
            return std::nullopt;
        if (index == bypassIndex)
            return itemOf (bypassTexts, 2, text);
        const auto& p = engine::parameterTable[(size_t) index];
        if (p.isChoice())
            return itemOf (p.choices, p.numChoices, text);
        // A number is returned as it is, without clamping or steps.
        return numberOf (text, p.unit);
    }
}
