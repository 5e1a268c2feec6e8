// The LV2 plug-in: its descriptor, one instance's ports, state and run, on the signal engine
// (engine/) directly. Standard C++ with LV2's C interfaces; nothing of the framework.
#include "PortLayout.h"
#include "SavedState.h"

#include "PluginEngine.h"

#include <lv2/core/lv2.h>
#include <lv2/core/lv2_util.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace lv2plugin
{
    namespace
    {
        // One Instance for each instantiate call; its pointer is the LV2 handle that every
        // callback in the descriptor casts back.
        class Instance
        {
        public:
            // The engine is built at the host's sample rate. The plug-in's URI passed to
            // SavedState is the prefix of every state key.
            Instance (double hostSampleRate, const LV2_URID_Map* map)
                : signalChain (hostSampleRate)
            {
                if (map != nullptr)
                    savedState.emplace (*map, DUZOZOD_LV2_URI);
            }

            // Ports that match none of the checks are ignored. The pointers are kept as they are
            // and may be replaced before any run.
            void connect (std::uint32_t port, void* data) noexcept
            {
                for (int channel = 0; channel < 2; ++channel)
                {
                    if (port == lv2port::audioInputs[channel])
                        inputs[channel] = static_cast<const float*> (data);
                    if (port == lv2port::audioOutputs[channel])
                        outputs[channel] = static_cast<float*> (data);
                }
                if (const int parameter = lv2port::parameterOf (port); parameter >= 0)
                    controls.connect (parameter, static_cast<const float*> (data));
                if (port == lv2port::enabled)
                    enabled = static_cast<const float*> (data);
            }

            // A fresh start of the signal, as the processor's prepareToPlay makes one.
            void activate() noexcept { signalChain.restart(); }

            // The control ports are read before the audio check. While any audio port is
            // unconnected, the block leaves the outputs untouched.
            void run (std::uint32_t numSamples) noexcept
            {
                const auto values = controls.followPorts();
                if (!std::all_of (std::begin (inputs), std::end (inputs), [] (auto* p) { return p != nullptr; })
                    || !std::all_of (std::begin (outputs), std::end (outputs), [] (auto* p) { return p != nullptr; }))
                    return;

                // When the host connects input and output to the same buffer, nothing is copied
                // and the engine works on the input in place.
                for (int channel = 0; channel < 2; ++channel)
                    if (inputs[channel] != outputs[channel])
                        std::copy_n (inputs[channel], numSamples, outputs[channel]);

                // Bypassed: the input passes unchanged and the engine's state waits.
                if (enabled != nullptr && !(*enabled > 0.0f))
                    return;

                // This is reached only when the enabled port is unconnected or above zero; a NaN
                // in that port bypasses, because the comparison fails.
                signalChain.process (outputs, numSamples, values);
            }

            // Without a URID map there are no keys, so save and restore both report the missing
            // feature.
            LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle) const
            {
                return savedState ? savedState->store (store, handle, controls) : LV2_STATE_ERR_NO_FEATURE;
            }

            LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
            {
                return savedState ? savedState->restore (retrieve, handle, controls) : LV2_STATE_ERR_NO_FEATURE;
            }

        private:
            engine::PluginEngine signalChain;

            // These stay null until the host connects them, which run checks before it uses them.
            const float* inputs[2] {};
            float* outputs[2] {};
            const float* enabled = nullptr;
            ControlValues controls;
            // Only with the host's URID map: without one the plug-in runs, but keeps no state.
            std::optional<SavedState> savedState;
        };

        // The handle is the pointer that instantiate released; cleanup deletes it.
        Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

        // The URID map is optional: its absence still yields an instance, one without saved state.
        LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
        {
            const auto* map = static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map));
            try
            {
                return std::make_unique<Instance> (sampleRate, map).release();
            }
            catch (...) // out of memory: no instance, as LV2 lets a plug-in answer
            {
                return nullptr;
            }
        }

        const void* extensionData (const char* uri)
        {
            // One interface shared by every instance; the flags and features arguments are not
            // used.
            static const LV2_State_Interface state {
                [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t,
                    const LV2_Feature* const*) { return instanceOf (h).save (store, handle); },
                [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t,
                    const LV2_Feature* const*) { return instanceOf (h).restore (retrieve, handle); }
            };
            // Any other extension is answered with null.
            return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
        }

        // The fields are, in order: URI, instantiate, connect_port, activate, run, deactivate
        // (which does nothing, since activate restarts the engine anyway), cleanup and
        // extension_data.
        const LV2_Descriptor descriptor {
            DUZOZOD_LV2_URI,
            instantiate,
            [] (LV2_Handle h, std::uint32_t port, void* data) { instanceOf (h).connect (port, data); },
            [] (LV2_Handle h) { instanceOf (h).activate(); },
            [] (LV2_Handle h, std::uint32_t numSamples) { instanceOf (h).run (numSamples); },
            [] (LV2_Handle) {},
            [] (LV2_Handle h) { delete &instanceOf (h); },
            extensionData
        };
    }
}

// The library holds a single plug-in, at index 0.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    return index == 0 ? &lv2plugin::descriptor : nullptr;
}
