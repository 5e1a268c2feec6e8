// Loads the CLAP plug-in's state (clap/ClapState.*) from a host's stream that hands over any bytes,
// a few at a time or all at once, and may fail at its end. The input's first byte sets the
// stream: its low seven bits the most bytes a read gives (0: as many as asked), its top bit a
// failure where the bytes run out instead of the stream's end; the rest is the stream.
//
// Whatever the stream gives per read, the load must decide as on the whole bytes at once; a
// stream that fails is refused. An accepted state holds, for every parameter and the bypass, a
// finite value within its range and on its steps (the bypass off or on), and saves to bytes that
// load to the same values.
#include "FuzzChecks.h"

#include "ClapState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace fuzz_support;

namespace
{
    struct Stream
    {
        const std::uint8_t* bytes;
        size_t size, position, perRead;
        bool failsAtEnd;
    };

    std::int64_t readSome (const clap_istream_t* stream, void* buffer, std::uint64_t asked)
    {
        auto& s = *static_cast<Stream*> (stream->ctx);
        if (s.position == s.size)
            return s.failsAtEnd ? -1 : 0;
        auto given = std::min<std::uint64_t> (asked, s.size - s.position);
        if (s.perRead != 0)
            given = std::min<std::uint64_t> (given, s.perRead);
        std::memcpy (buffer, s.bytes + s.position, given);
        s.position += given;
        return (std::int64_t) given;
    }

    void requireValuesUsable (const clapplugin::StateValues& values)
    {
        for (int i = 0; i < clapplugin::numHostParameters; ++i)
        {
            const float value = values[(size_t) i];
            require (std::isfinite (value), "a loaded value is finite");
            if (i == clapplugin::bypassIndex)
            {
                require (value == 0.0f || value == 1.0f, "the loaded bypass is off or on");
                continue;
            }
            const auto& p = engine::parameterTable[(size_t) i];
            require (value >= p.minimum && value <= p.maximum, "a loaded value is within its range");
            require (engine::onParameterSteps (p, value) == value, "a loaded value is on its steps");
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Stream source { data + 1, size - 1, 0, (size_t) (data[0] & 0x7f), (data[0] & 0x80) != 0 };
    const clap_istream_t stream { &source, readSome };

    const auto loaded = clapplugin::readState (stream);
    const auto whole = clapplugin::decodeState (data + 1, size - 1);
    if (source.failsAtEnd)
        require (!loaded, "a stream that fails is refused");
    else
        require (loaded.has_value() == whole.has_value() && (!loaded || *loaded == *whole),
                 "the load does not depend on how much each read gives");

    if (!loaded)
        return 0;
    requireValuesUsable (*loaded);
    const auto saved = clapplugin::encodeState (*loaded);
    const auto reloaded = clapplugin::decodeState (saved.data(), saved.size());
    require (reloaded.has_value() && *reloaded == *loaded, "an accepted state saves and loads to the same values");
    return 0;
}
