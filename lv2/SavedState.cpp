// The LV2 plug-in's state keys, and its state saved and restored through the host's functions.
// Standard C++ with LV2's state and URID interfaces.
#include "SavedState.h"

#include "EarlierState.h"
#include "StateKeys.h"

#include <lv2/atom/atom.h>

#include <cstring>

namespace lv2plugin
{
    namespace
    {
        // Turns a URI into the host's URID for it.
        LV2_URID mapped (const LV2_URID_Map& map, const std::string& uri)
        {
            return map.map (map.handle, uri.c_str());
        }
    }

    // Every URID is mapped once, here, so store and restore never call the map.
    SavedState::SavedState (const LV2_URID_Map& map, const std::string& pluginUri)
        : atomFloat (mapped (map, LV2_ATOM__Float)),
          atomString (mapped (map, LV2_ATOM__String)),
          earlierState (mapped (map, earlierStateKey (pluginUri)))
    {
        // parameterKeys[i] belongs to parameter i of the table, which is the order that
        // valuesToSave and restore use.
        for (int i = 0; i < engine::numParameters; ++i)
            parameterKeys[(size_t) i] = mapped (map, parameterStateKey (pluginUri, engine::parameterTable[(size_t) i]));
    }

    // The first store the host refuses stops the loop and returns its status, leaving the keys
    // already stored. The earlier-state key is never written.
    LV2_State_Status SavedState::store (LV2_State_Store_Function storeValue, LV2_State_Handle handle,
                                        const ControlValues& controls) const
    {
        const auto values = controls.valuesToSave();
        for (size_t i = 0; i < parameterKeys.size(); ++i)
        {
            const auto status = storeValue (handle, parameterKeys[i], &values[i], sizeof (float), atomFloat,
                                            LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
            if (status != LV2_STATE_SUCCESS)
                return status;
        }
        return LV2_STATE_SUCCESS;
    }

    LV2_State_Status SavedState::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                          ControlValues& controls) const
    {
        // The earlier state goes first, so when a state holds both kinds of keys, this build's
        // values win.
        restoreEarlierState (retrieve, handle, controls);

        for (size_t i = 0; i < parameterKeys.size(); ++i)
        {
            std::size_t size = 0;
            std::uint32_t type = 0, flags = 0;
            const void* data = retrieve (handle, parameterKeys[i], &size, &type, &flags);
            // A value of another type or size is ignored, and its parameter keeps its value.
            // memcpy reads the float without depending on the alignment of the host's data.
            if (data != nullptr && type == atomFloat && size == sizeof (float))
            {
                float value;
                std::memcpy (&value, data, sizeof value);
                controls.restore ((int) i, value);
            }
        }
        // This succeeds even when no key was found.
        return LV2_STATE_SUCCESS;
    }

    void SavedState::restoreEarlierState (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                          ControlValues& controls) const
    {
        std::size_t size = 0;
        std::uint32_t type = 0, flags = 0;
        const auto* text = static_cast<const char*> (retrieve (handle, earlierState, &size, &type, &flags));
        // Only a string atom is read; a missing key leaves every control as it is.
        if (text == nullptr || type != atomString)
            return;

        // strnlen keeps the text inside the host's size even when no NUL comes within it.
        // Parameters that the earlier state does not mention are left untouched.
        if (const auto values = readEarlierState ({ text, strnlen (text, size) }))
            for (size_t i = 0; i < values->size(); ++i)
                if ((*values)[i])
                    controls.restoreEarlier ((int) i, *(*values)[i]);
    }
}
