// The parameter values that the LV2 plug-in's engine runs with, followed from the host's control
// ports and taken from restored states, in standard C++ with the parameter table only.
#pragma once

#include "ParameterTable.h"

#include <cmath>
#include <limits>

namespace lv2plugin
{
    // A control port moves its parameter whenever the host writes a new value to it; the value lands
    // on the parameter's steps, as the processor's parameters hold values. A value restored from a
    // saved state holds until the host moves that port away from where it stood at the first run
    // after the restore: a session saved by the plug-in's earlier build has no values for these
    // ports, so its host leaves them at their defaults while the restored values must still sound.
    // A port the host never connected, or a non-finite value, leaves the parameter where it is.
    class ControlValues
    {
    public:
        void connect (int parameter, const float* port) noexcept { ports[(size_t) parameter] = port; }

        // At the start of every run, on the audio thread.
        void followPorts() noexcept
        {
            for (size_t i = 0; i < ports.size(); ++i)
                if (ports[i] != nullptr)
                    follow (i, *ports[i]);
        }

        // From a restored state; never while a run is under way (LV2 keeps restore and run apart).
        void restore (int parameter, float value) noexcept
        {
            if (!std::isfinite (value))
                return;
            const auto i = (size_t) parameter;
            current[i] = engine::onParameterSteps (engine::parameterTable[i], value);
            heldFromState[i] = true;
        }

        const engine::ParameterValues& values() const noexcept { return current; }

    private:
        void follow (size_t i, float portValue) noexcept
        {
            if (heldFromState[i])
            {
                heldFromState[i] = false;
                lastSeen[i] = portValue;
            }
            if (portValue == lastSeen[i])
                return;

            lastSeen[i] = portValue;
            if (std::isfinite (portValue))
                current[i] = engine::onParameterSteps (engine::parameterTable[i], portValue);
        }

        static engine::ParameterValues nothingSeen() noexcept
        {
            engine::ParameterValues v;
            v.fill (std::numeric_limits<float>::quiet_NaN());
            return v;
        }

        std::array<const float*, engine::numParameters> ports {};
        engine::ParameterValues current = engine::defaultParameterValues();
        engine::ParameterValues lastSeen = nothingSeen();
        std::array<bool, engine::numParameters> heldFromState {};
    };
}
