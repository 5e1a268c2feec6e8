// The LV2 plug-in's ports by index (two audio inputs, two audio outputs, one control input per
// parameter in the parameter table's order, and the host's bypass), in standard C++ with the
// parameter table only. The plug-in, its editor and its description all number the ports from here.
#pragma once

#include "ParameterTable.h"

#include <cstdint>

namespace lv2port
{
    constexpr std::uint32_t audioInputs[2] = { 0, 1 };
    constexpr std::uint32_t audioOutputs[2] = { 2, 3 };
    constexpr std::uint32_t firstParameter = 4;
    // "enabled": the port that hosts designate as their bypass switch.
    constexpr std::uint32_t enabled = firstParameter + engine::numParameters;
    constexpr std::uint32_t count = enabled + 1;

    constexpr std::uint32_t ofParameter (int parameterIndex) noexcept
    {
        return firstParameter + (std::uint32_t) parameterIndex;
    }

    // The parameter table's index of a control port, or -1 for any other port.
    constexpr int parameterOf (std::uint32_t port) noexcept
    {
        return port >= firstParameter && port < enabled ? (int) (port - firstParameter) : -1;
    }
}
