// The CLAP plug-in's parameters as its hosts see them: the twelve of the parameter table and the
// bypass, with their IDs, descriptions and texts. Standard C++ with the parameter table and CLAP's
// parameter interface only.
#pragma once

#include "ParameterTable.h"

#include <clap/ext/params.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace clapplugin
{
    // Where a parameter stands in the plug-in: an index of the parameter table, or the bypass,
    // which comes after them in the host's list.
    inline constexpr int bypassIndex = engine::numParameters;
    inline constexpr int numHostParameters = engine::numParameters + 1;

    // Hosts key automation and saved sessions on the IDs, so they never change: each is the FNV-1a
    // hash of the parameter's ID string (the LV2 port symbol and the VST3 state's key), which no
    // reordering or addition of parameters can move.
    constexpr clap_id idOfName (const char* name) noexcept
    {
        std::uint32_t hash = 2166136261u;
        for (; *name != '\0'; ++name)
            hash = (hash ^ (std::uint8_t) *name) * 16777619u;
        return hash & 0x7fffffffu; // clear of CLAP_INVALID_ID
    }

    inline constexpr const char* bypassName = "bypass";

    // A text into the host's space of the given size, cut to fit and always ended by a zero;
    // false when there is no space at all.
    inline bool copyText (std::string_view text, char* out, std::uint32_t size) noexcept
    {
        if (size == 0)
            return false;
        const auto length = std::min<size_t> (text.size(), size - 1);
        std::memcpy (out, text.data(), length);
        out[length] = '\0';
        return true;
    }

    template <size_t size>
    void copyName (const char* name, char (&out)[size]) noexcept
    {
        copyText (name, out, (std::uint32_t) size);
    }

    clap_id idOfIndex (int index) noexcept;

    // The index of a parameter ID, or nothing for an ID that is not one of ours.
    std::optional<int> indexOfId (clap_id) noexcept;

    // The host's description: name, plain range, default and flags (stepped for the two choices
    // and the bypass; every parameter automatable).
    clap_param_info_t describe (int index) noexcept;

    // The value a parameter takes from a plain value the host gives: on the parameter's steps
    // and within its range (the bypass: on above one half), or nothing for a non-finite value,
    // which leaves the parameter where it was.
    std::optional<float> valueFromHost (int index, double plain) noexcept;

    // The text of a plain value ("120.0 Hz", "0.40", "Warps Fold", "On"), always ended by a zero
    // within the given size; false when the size cannot hold even a short text.
    bool textOf (int index, double plain, char* text, std::uint32_t size) noexcept;

    // The plain value of a text: a number in the parameter's own units, optionally followed by
    // its unit, or for a choice an item's name (any case) or index. Nothing for anything else.
    std::optional<double> valueOfText (int index, const char* text) noexcept;
}
