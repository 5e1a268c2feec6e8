// Restores the LV2 plug-in's state (lv2/SavedState.*) from a host that hands back anything under
// its keys: the twelve values and the earlier build's state text, each of any type, any size and
// any bytes, or missing. The input is a list of records, each a key's number, a type's number, a
// 16-bit little-endian length and that many bytes; a later record for the same key replaces an
// earlier one, as in a host's store.
//
// After the restore every value must be finite, within its range and on its steps, and be what
// the rules give: a float of four bytes under a value's key sets it, unless it is not finite;
// otherwise the earlier state's value where that state is readable; otherwise the value from
// before, so that whatever is refused changes nothing. What the plug-in then saves must be twelve
// portable floats that restore to the same values.
#include "FuzzChecks.h"

#include "EarlierState.h"
#include "SavedState.h"
#include "StateKeys.h"

#include <lv2/atom/atom.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace fuzz_support;

namespace
{
    const std::string pluginUri = DUZOZOD_LV2_URI;

    // The host's URID map: each URI its own number, from 1 on.
    class UridMap
    {
    public:
        LV2_URID_Map map { this, &UridMap::mapUri };

        LV2_URID operator() (const std::string& uri) { return mapUri (this, uri.c_str()); }

    private:
        static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& ids = static_cast<UridMap*> (handle)->ids;
            return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
        }

        std::map<std::string, LV2_URID> ids;
    };

    struct StoredValue
    {
        std::vector<std::uint8_t> bytes;
        std::uint32_t type = 0, flags = 0;
    };

    // What a host keeps of a state, key by key.
    using HostStore = std::map<LV2_URID, StoredValue>;

    const void* retrieve (LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                          std::uint32_t* flags)
    {
        const auto& store = *static_cast<const HostStore*> (handle);
        const auto found = store.find (key);
        if (found == store.end())
            return nullptr;

        *size = found->second.bytes.size();
        *type = found->second.type;
        *flags = found->second.flags;
        return found->second.bytes.data();
    }

    LV2_State_Status store (LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                            std::uint32_t type, std::uint32_t flags)
    {
        const auto* bytes = static_cast<const std::uint8_t*> (value);
        (*static_cast<HostStore*> (handle))[key] = { { bytes, bytes + size }, type, flags };
        return LV2_STATE_SUCCESS;
    }

    // The keys and types that the records name, by number.
    struct Vocabulary
    {
        explicit Vocabulary (UridMap& urids)
        {
            for (const auto& p : engine::parameterTable)
                keys.push_back (urids (lv2plugin::parameterStateKey (pluginUri, p)));
            earlierKey = urids (lv2plugin::earlierStateKey (pluginUri));
            keys.push_back (earlierKey);
            keys.push_back (urids (pluginUri + ":unknown"));

            atomFloat = urids (LV2_ATOM__Float);
            atomString = urids (LV2_ATOM__String);
            types = { atomFloat, atomString, urids (LV2_ATOM__Double), urids (LV2_ATOM__Int), 0 };
        }

        std::vector<LV2_URID> keys, types;
        LV2_URID earlierKey = 0, atomFloat = 0, atomString = 0;
    };

    constexpr std::size_t recordHeaderSize = 4;

    HostStore storeFromRecords (const std::uint8_t* data, std::size_t size, const Vocabulary& words)
    {
        HostStore host;
        while (size >= recordHeaderSize)
        {
            const auto key = words.keys[data[0] % words.keys.size()];
            const auto type = words.types[data[1] % words.types.size()];
            const auto length = std::min<std::size_t> (size - recordHeaderSize, (std::size_t) (data[2] | data[3] << 8));
            const auto* bytes = data + recordHeaderSize;
            host[key] = { { bytes, bytes + length }, type, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE };
            data += recordHeaderSize + length;
            size -= recordHeaderSize + length;
        }
        return host;
    }

    // Values away from the defaults and from the ranges' ends, on their steps, so that any change shows.
    engine::ParameterValues startingValues()
    {
        engine::ParameterValues values {};
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const auto& p = engine::parameterTable[i];
            values[i] = engine::onParameterSteps (p, p.minimum + (0.31f + 0.037f * (float) i) * (p.maximum - p.minimum));
        }
        return values;
    }

    // Sets the value where it is finite, as the plug-in's restore may.
    void takeIfFinite (engine::ParameterValues& values, std::size_t i, float value)
    {
        if (std::isfinite (value))
            values[i] = engine::onParameterSteps (engine::parameterTable[i], value);
    }

    // The values that the restore must leave, worked out from the store by the rules alone.
    engine::ParameterValues expectedValues (const HostStore& host, const Vocabulary& words)
    {
        auto expected = startingValues();

        const auto earlier = host.find (words.earlierKey);
        if (earlier != host.end() && earlier->second.type == words.atomString)
        {
            const auto& bytes = earlier->second.bytes;
            const auto text = std::string_view (reinterpret_cast<const char*> (bytes.data()), bytes.size());
            if (const auto values = lv2plugin::readEarlierState (text.substr (0, text.find ('\0'))))
                for (std::size_t i = 0; i < values->size(); ++i)
                    if ((*values)[i])
                        takeIfFinite (expected, i, *(*values)[i]);
        }

        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto own = host.find (words.keys[i]);
            if (own == host.end() || own->second.type != words.atomFloat || own->second.bytes.size() != sizeof (float))
                continue;
            float value;
            std::memcpy (&value, own->second.bytes.data(), sizeof value);
            takeIfFinite (expected, i, value);
        }
        return expected;
    }

    bool sameBits (const engine::ParameterValues& a, const engine::ParameterValues& b)
    {
        return std::memcmp (a.data(), b.data(), sizeof (a)) == 0;
    }

    void requireValuesSound (const engine::ParameterValues& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const auto& p = engine::parameterTable[i];
            require (std::isfinite (values[i]) && values[i] >= p.minimum && values[i] <= p.maximum,
                     "a restored value is finite and within its range");
            require (engine::onParameterSteps (p, values[i]) == values[i], "a restored value is on its steps");
        }
    }

    void requireSavedStateRestoresAlike (const lv2plugin::SavedState& state, const lv2plugin::ControlValues& controls,
                                         const Vocabulary& words)
    {
        HostStore saved;
        require (state.store (store, &saved, controls) == LV2_STATE_SUCCESS, "the plug-in saves its state");
        require (saved.size() == engine::parameterTable.size(), "the plug-in saves one value a parameter");
        for (std::size_t i = 0; i < engine::parameterTable.size(); ++i)
        {
            const auto& value = saved[words.keys[i]];
            require (value.type == words.atomFloat && value.bytes.size() == sizeof (float)
                         && value.flags == (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE),
                     "each saved value is a portable float");
        }

        lv2plugin::ControlValues reloaded;
        state.restore (retrieve, &saved, reloaded);
        require (sameBits (reloaded.valuesToSave(), controls.valuesToSave()), "a saved state restores to the same values");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    UridMap urids;
    const Vocabulary words (urids);
    const lv2plugin::SavedState state (urids.map, pluginUri);

    lv2plugin::ControlValues controls;
    const auto start = startingValues();
    for (std::size_t i = 0; i < start.size(); ++i)
        controls.restore ((int) i, start[i]);

    const auto host = storeFromRecords (data, size, words);
    require (state.restore (retrieve, const_cast<HostStore*> (&host), controls) == LV2_STATE_SUCCESS,
             "a restore always succeeds");

    const auto restored = controls.valuesToSave();
    requireValuesSound (restored);
    require (sameBits (restored, expectedValues (host, words)),
             "each value is its own key's, else the earlier state's, else the one from before");
    requireSavedStateRestoresAlike (state, controls, words);
    return 0;
}
