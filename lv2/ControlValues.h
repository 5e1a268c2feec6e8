// The parameter values that the LV2 plug-in's engine runs with, followed from the host's control
// ports and taken from restored states, in standard C++ with the parameter table only.
#pragma once

#include "ParameterTable.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lv2plugin
{
    // A control port moves its parameter whenever the host writes a new value to it; the value lands
    // on the parameter's steps, as the processor's parameters hold values. A port the host never
    // connected, or a non-finite value, leaves the parameter where it is.
    //
    // A restored state sets the values at once. The host restores the ports' values beside it
    // (lilv-based hosts do, in either order), so its own values count as what the ports hold, and
    // a port value the host writes after the restore takes over, as any change does. The earlier
    // build's state is different: that build had no such ports, so a session saved with it holds
    // no values for them and its host leaves them at their defaults; its values hold until the host
    // moves a port away from where it stood at the first run after the restore.
    //
    // The values are read for saving while the audio thread may be running (LV2 allows that), so
    // what both touch is atomic; restoring never overlaps a run.
    class ControlValues
    {
    public:
        ControlValues() noexcept
        {
            for (size_t i = 0; i < current.size(); ++i)
                current[i].store (engine::parameterTable[i].defaultValue);
        }

        void connect (int parameter, const float* port) noexcept { ports[(size_t) parameter] = port; }

        // At the start of every run, on the audio thread: the values to run with.
        engine::ParameterValues followPorts() noexcept
        {
            engine::ParameterValues values;
            for (size_t i = 0; i < ports.size(); ++i)
            {
                if (ports[i] != nullptr)
                    follow (i, *ports[i]);
                values[i] = current[i].load (std::memory_order_relaxed);
            }
            return values;
        }

        // A value of the plug-in's own state, which the host's port value accompanies.
        void restore (int parameter, float value) noexcept
        {
            if (setRestored (parameter, value))
                lastSeen[(size_t) parameter] = value;
        }

        // A value of the earlier build's state, which no port value accompanies.
        void restoreEarlier (int parameter, float value) noexcept
        {
            if (setRestored (parameter, value))
                source[(size_t) parameter].store (Source::restoredAwaitingPort);
        }

        // What each parameter has, or takes at the next run from the value its port holds now.
        engine::ParameterValues valuesToSave() const noexcept
        {
            engine::ParameterValues values;
            for (size_t i = 0; i < values.size(); ++i)
            {
                const bool followsPort = source[i].load() == Source::port && ports[i] != nullptr && std::isfinite (*ports[i]);
                values[i] = followsPort ? engine::onParameterSteps (engine::parameterTable[i], *ports[i]) : current[i].load();
            }
            return values;
        }

    private:
        bool setRestored (int parameter, float value) noexcept
        {
            if (!std::isfinite (value))
                return false;
            const auto i = (size_t) parameter;
            current[i].store (engine::onParameterSteps (engine::parameterTable[i], value));
            source[i].store (Source::port);
            return true;
        }

        enum class Source : std::uint8_t
        {
            port,
            restoredAwaitingPort, // an earlier state's value, until the next run notes where the port stands
            restored              // an earlier state's value, until the port moves from there
        };

        void follow (size_t i, float portValue) noexcept
        {
            const auto from = source[i].load (std::memory_order_relaxed);
            if (from == Source::restoredAwaitingPort)
            {
                lastSeen[i] = portValue;
                source[i].store (Source::restored, std::memory_order_relaxed);
            }
            if (portValue == lastSeen[i])
                return;

            lastSeen[i] = portValue;
            source[i].store (Source::port, std::memory_order_relaxed);
            if (std::isfinite (portValue))
                current[i].store (engine::onParameterSteps (engine::parameterTable[i], portValue), std::memory_order_relaxed);
        }

        static engine::ParameterValues nothingSeen() noexcept
        {
            engine::ParameterValues v;
            v.fill (std::numeric_limits<float>::quiet_NaN());
            return v;
        }

        std::array<const float*, engine::numParameters> ports {};
        std::array<std::atomic<float>, engine::numParameters> current;
        std::array<std::atomic<Source>, engine::numParameters> source {};
        engine::ParameterValues lastSeen = nothingSeen();
    };
}
