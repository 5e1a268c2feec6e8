// Reads the state that the plug-in's earlier LV2 build saved through the framework's LV2 wrapper
// (the processor's state blob in the framework's base64 form), in standard C++ with the parameter
// table only.
#pragma once

#include "ParameterTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace lv2plugin
{
    // What an earlier state gives each parameter: a value, or nothing for a parameter it does not
    // mention (which keeps its value, as the processor's state loader has it). A parameter whose
    // value is not a finite number gets its default, as in the processor.
    using EarlierValues = std::array<std::optional<float>, engine::numParameters>;

    // The values in the text that the earlier build stored, or nothing when the text is not such a
    // state: that build only ever wrote the parameter tree, so anything else in it (another
    // element, a repeated attribute, a character reference, bytes beyond ASCII) leaves the whole
    // state unread rather than half read.
    std::optional<EarlierValues> readEarlierState (std::string_view storedText);
}
