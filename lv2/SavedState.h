// The LV2 plug-in's saved state: its twelve values under keys of their own, and the earlier
// build's state read on restore; in standard C++ with LV2's state and URID interfaces, the
// parameter table and the control values.
#pragma once

#include "ControlValues.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <string>

namespace lv2plugin
{
    // The saved state's keys (StateKeys.h) and types, as URIDs of the host's map.
    class SavedState
    {
    public:
        SavedState (const LV2_URID_Map&, const std::string& pluginUri);

        // Each parameter's value as a float, portable and plain data.
        LV2_State_Status store (LV2_State_Store_Function, LV2_State_Handle, const ControlValues&) const;

        // The earlier build's state where there is one, then the values of this build's keys.
        LV2_State_Status restore (LV2_State_Retrieve_Function, LV2_State_Handle, ControlValues&) const;

    private:
        void restoreEarlierState (LV2_State_Retrieve_Function, LV2_State_Handle, ControlValues&) const;

        LV2_URID atomFloat, atomString, earlierState;
        std::array<LV2_URID, engine::numParameters> parameterKeys;
    };
}
