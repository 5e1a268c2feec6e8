// The CLAP plug-in's saved state: the twelve parameter values and the bypass in a versioned format
// of its own, and their passage through the host's streams. Standard C++ with the parameter table,
// the CLAP parameters and CLAP's stream interface only.
//
// Format, version 1, all numbers little-endian:
//   bytes 0-3   "DzRz"
//   bytes 4-7   version, unsigned 32-bit: 1
//   bytes 8-11  number of entries, unsigned 32-bit: 13
//   then each entry, 8 bytes: the parameter's CLAP ID (unsigned 32-bit) and its plain value
//   (IEEE 754 single precision), every parameter and the bypass once, in any order.
#pragma once

#include "ClapParameters.h"

#include <clap/stream.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace clapplugin
{
    // A value for each of the host's parameters, by index (the bypass last).
    using StateValues = std::array<float, numHostParameters>;

    inline constexpr std::uint32_t stateVersion = 1;
    inline constexpr std::size_t stateHeaderSize = 12;
    inline constexpr std::size_t stateEntrySize = 8;
    inline constexpr std::size_t stateSize = stateHeaderSize + numHostParameters * stateEntrySize;

    using StateBytes = std::array<std::uint8_t, stateSize>;

    StateBytes encodeState (const StateValues&) noexcept;

    // The values of a whole, undamaged state: the format's name and version, every parameter once
    // and nothing else, each value finite and within its parameter's range. Nothing otherwise.
    std::optional<StateValues> decodeState (const std::uint8_t* data, std::size_t size) noexcept;

    // Writes a state through the host's stream, which may take fewer bytes per call than it is
    // given; false when the stream fails.
    bool writeState (const clap_ostream_t&, const StateValues&) noexcept;

    // Reads the host's stream to its end, whatever it gives per call, and decodes it; nothing when
    // the stream fails, says it gave more than was asked, or holds more than a state.
    std::optional<StateValues> readState (const clap_istream_t&) noexcept;
}
