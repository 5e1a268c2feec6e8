// The CLAP plug-in's state format and its passage through the host's streams.
#include "ClapState.h"

#include <cmath>
#include <cstring>

namespace clapplugin
{
    namespace
    {
        // Four bytes that begin every state and are checked first when one is read.
        constexpr std::uint8_t formatName[4] = { 'D', 'z', 'R', 'z' };

        // Writes little-endian on any machine: 0x01020304 is stored as 04 03 02 01.
        void putWord (std::uint8_t* at, std::uint32_t word) noexcept
        {
            for (int byte = 0; byte < 4; ++byte)
                at[byte] = (std::uint8_t) (word >> (8 * byte));
        }

        std::uint32_t wordAt (const std::uint8_t* at) noexcept
        {
            std::uint32_t word = 0;
            for (int byte = 0; byte < 4; ++byte)
                word |= (std::uint32_t) at[byte] << (8 * byte);
            return word;
        }

        // The float's exact bits, so a value comes back from a saved state with no rounding.
        std::uint32_t bitsOf (float value) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof bits);
            return bits;
        }

        float floatOf (std::uint32_t bits) noexcept
        {
            float value;
            std::memcpy (&value, &bits, sizeof value);
            return value;
        }

        // Tests the stored value itself, before steps: the bypass must be exactly 0 or 1, and the
        // others within their range.
        bool withinRange (int index, float value) noexcept
        {
            if (!std::isfinite (value))
                return false;
            if (index == bypassIndex)
                return value == 0.0f || value == 1.0f;
            const auto& p = engine::parameterTable[(size_t) index];
            return value >= p.minimum && value <= p.maximum;
        }

        bool headerIsOurs (const std::uint8_t* data) noexcept
        {
            // Mark, version and parameter count sit at offsets 0, 4 and 8; a state with a
            // different version or count is refused, not converted.
            return std::memcmp (data, formatName, sizeof formatName) == 0 && wordAt (data + 4) == stateVersion
                   && wordAt (data + 8) == (std::uint32_t) numHostParameters;
        }
    }

    StateBytes encodeState (const StateValues& values) noexcept
    {
        StateBytes bytes {};
        std::memcpy (bytes.data(), formatName, sizeof formatName);
        putWord (bytes.data() + 4, stateVersion);
        putWord (bytes.data() + 8, (std::uint32_t) numHostParameters);
        for (int i = 0; i < numHostParameters; ++i)
        {
            // Entries are written in index order, but decodeState matches them by ID, so it does
            // not depend on their order.
            auto* entry = bytes.data() + stateHeaderSize + (size_t) i * stateEntrySize;
            putWord (entry, idOfIndex (i));
            putWord (entry + 4, bitsOf (values[(size_t) i]));
        }
        return bytes;
    }

    std::optional<StateValues> decodeState (const std::uint8_t* data, std::size_t size) noexcept
    {
        if (data == nullptr || size != stateSize || !headerIsOurs (data))
            return std::nullopt;

        StateValues values {};
        // Each of the entries must name a different one of our IDs. With as many entries as
        // parameters, every parameter is then set exactly once.
        std::array<bool, numHostParameters> seen {};
        for (size_t entry = 0; entry < (size_t) numHostParameters; ++entry)
        {
            const auto* at = data + stateHeaderSize + entry * stateEntrySize;
            const auto index = indexOfId (wordAt (at));
            const float value = floatOf (wordAt (at + 4));
            if (!index || seen[(size_t) *index] || !withinRange (*index, value))
                return std::nullopt;
            seen[(size_t) *index] = true;
            // withinRange has already made the value finite, so valueFromHost returns a value,
            // here put on the parameter's steps.
            values[(size_t) *index] = *valueFromHost (*index, value);
        }
        return values;
    }

    bool writeState (const clap_ostream_t& stream, const StateValues& values) noexcept
    {
        if (stream.write == nullptr)
            return false;
        const auto bytes = encodeState (values);
        // A stream may take only part of the bytes per call, so writing repeats until all are
        // taken. A count of zero or less, or more than was offered, fails the save.
        for (size_t written = 0; written < bytes.size();)
        {
            const auto left = bytes.size() - written;
            const auto taken = stream.write (&stream, bytes.data() + written, left);
            if (taken <= 0 || (std::uint64_t) taken > left)
                return false;
            written += (size_t) taken;
        }
        return true;
    }

    std::optional<StateValues> readState (const clap_istream_t& stream) noexcept
    {
        if (stream.read == nullptr)
            return std::nullopt;
        // One byte more than a state: a stream that fills it holds something else.
        std::array<std::uint8_t, stateSize + 1> bytes {};
        size_t received = 0;
        // Reads until the stream reports its end with 0 or the buffer is full. A full buffer holds
        // one byte too many, so decodeState refuses it by size.
        while (received < bytes.size())
        {
            const auto left = bytes.size() - received;
            const auto got = stream.read (&stream, bytes.data() + received, left);
            if (got == 0)
                break;
            if (got < 0 || (std::uint64_t) got > left)
                return std::nullopt;
            received += (size_t) got;
        }
        return decodeState (bytes.data(), received);
    }
}
