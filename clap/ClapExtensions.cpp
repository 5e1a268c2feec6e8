// The CLAP plug-in's extensions as tables of functions, each forwarding to the instance it is
// called for: audio ports, parameters, state, latency, editor and the editor's timer.
#include "ClapExtensions.h"

#include "ClapInstance.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>

#include <cstring>
#include <iterator>

namespace clapplugin
{
    namespace
    {
        // One stereo input and one stereo output, processed in place.
        constexpr clap_id mainPortId = 0;

        // One port in each direction, so the count is 1 whether or not the host asks about inputs.
        const clap_plugin_audio_ports_t audioPorts {
            [] (const clap_plugin_t*, bool) -> std::uint32_t { return 1; },
            [] (const clap_plugin_t*, std::uint32_t index, bool isInput, clap_audio_port_info_t* info) {
                // Index 0 is the only port; any other index, or nowhere to write, answers false.
                if (index != 0 || info == nullptr)
                    return false;
                info->id = mainPortId;
                copyName (isInput ? "Input" : "Output", info->name);
                info->flags = CLAP_AUDIO_PORT_IS_MAIN;
                info->channel_count = 2;
                info->port_type = CLAP_PORT_STEREO;
                // Pairing the output with the input of the same ID lets the host process in place,
                // with one buffer for both.
                info->in_place_pair = mainPortId;
                return true;
            }
        };

        // Only the first numHostParameters entries of the parameter table are shown to the host.
        bool isHostParameter (std::uint32_t index) noexcept { return index < (std::uint32_t) numHostParameters; }

        // In CLAP's order: count, get_info, get_value, value_to_text, text_to_value and flush.
        const clap_plugin_params_t params {
            [] (const clap_plugin_t*) -> std::uint32_t { return numHostParameters; },
            [] (const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info) {
                if (!isHostParameter (index) || info == nullptr)
                    return false;
                *info = describe ((int) index);
                return true;
            },
            [] (const clap_plugin_t* p, clap_id id, double* value) {
                // The instance gives no value for an ID it does not know, and the host then gets
                // false.
                const auto current = Instance::of (p).valueOf (id);
                if (!current || value == nullptr)
                    return false;
                *value = *current;
                return true;
            },
            [] (const clap_plugin_t*, clap_id id, double value, char* text, std::uint32_t size) {
                const auto index = indexOfId (id);
                // Short-circuits, so textOf runs only for a known ID and a non-null buffer.
                return index && text != nullptr && textOf (*index, value, text, size);
            },
            [] (const clap_plugin_t*, clap_id id, const char* text, double* value) {
                const auto index = indexOfId (id);
                // Text is parsed only for a known ID; a failed parse or a null destination answers
                // false.
                const auto parsed = index ? valueOfText (*index, text) : std::nullopt;
                if (!parsed || value == nullptr)
                    return false;
                *value = *parsed;
                return true;
            },
            [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
                // Handles parameter events that arrive while no audio is being processed, passing
                // them to the instance.
                Instance::of (p).flush (in, out);
            }
        };

        const clap_plugin_state_t state {
            [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return Instance::of (p).save (stream); },
            [] (const clap_plugin_t* p, const clap_istream_t* stream) { return Instance::of (p).load (stream); }
        };

        // No lookahead or delay, so the host has nothing to compensate for.
        const clap_plugin_latency_t latency { [] (const clap_plugin_t*) -> std::uint32_t { return 0; } };

        // In CLAP's order: is_api_supported, get_preferred_api, create, destroy, set_scale,
        // get_size, can_resize, get_resize_hints, adjust_size, set_size, set_parent,
        // set_transient, suggest_title, show and hide.
        const clap_plugin_gui_t gui {
            [] (const clap_plugin_t* p, const char* api, bool floating) { return Instance::of (p).guiSupported (api, floating); },
            [] (const clap_plugin_t*, const char** api, bool* floating) {
                // The preferred window is always an X11 child window, never a floating one.
                if (api == nullptr || floating == nullptr)
                    return false;
                *api = CLAP_WINDOW_API_X11;
                *floating = false;
                return true;
            },
            [] (const clap_plugin_t* p, const char* api, bool floating) { return Instance::of (p).createGui (api, floating); },
            [] (const clap_plugin_t* p) { Instance::of (p).destroyGui(); },
            [] (const clap_plugin_t* p, double scale) { return Instance::of (p).setGuiScale (scale); },
            [] (const clap_plugin_t* p, std::uint32_t* width, std::uint32_t* height) {
                return Instance::of (p).guiSize (width, height);
            },
            // A fixed size: the layout is drawn for it, and the host's scale is the one way to enlarge it.
            [] (const clap_plugin_t*) { return false; },
            [] (const clap_plugin_t*, clap_gui_resize_hints_t*) { return false; },
            [] (const clap_plugin_t*, std::uint32_t*, std::uint32_t*) { return false; },
            [] (const clap_plugin_t* p, std::uint32_t width, std::uint32_t height) {
                // Because the size is fixed, set_size succeeds only when the host asks for the
                // size the editor already has; if the editor cannot report its size, it fails.
                std::uint32_t ownWidth = 0, ownHeight = 0;
                return Instance::of (p).guiSize (&ownWidth, &ownHeight) && width == ownWidth && height == ownHeight;
            },
            [] (const clap_plugin_t* p, const clap_window_t* window) { return Instance::of (p).setGuiParent (window); },
            // Embedded only: no window of its own to keep above another.
            [] (const clap_plugin_t*, const clap_window_t*) { return false; },
            [] (const clap_plugin_t*, const char*) {},
            [] (const clap_plugin_t* p) { return Instance::of (p).showGui (true); },
            [] (const clap_plugin_t* p) { return Instance::of (p).showGui (false); }
        };

        // Every timer tick is passed to the instance together with its timer ID.
        const clap_plugin_timer_support_t timerSupport {
            [] (const clap_plugin_t* p, clap_id timer) { Instance::of (p).onTimer (timer); }
        };

        // Pairs a CLAP extension ID string with the table of functions that serves it.
        struct Offered
        {
            const char* id;
            const void* extension;
        };

        // These six are the only extensions offered; any other ID is answered with nullptr.
        const Offered offered[] = { { CLAP_EXT_AUDIO_PORTS, &audioPorts }, { CLAP_EXT_PARAMS, &params },
                                    { CLAP_EXT_STATE, &state },            { CLAP_EXT_LATENCY, &latency },
                                    { CLAP_EXT_GUI, &gui },                { CLAP_EXT_TIMER_SUPPORT, &timerSupport } };
    }

    // Searches the list linearly by string comparison; nullptr tells the host the extension is not
    // supported.
    const void* extensionOf (const char* id) noexcept
    {
        // Checked before strcmp, which must not be given a null pointer.
        if (id == nullptr)
            return nullptr;
        for (const auto& entry : offered)
            if (std::strcmp (entry.id, id) == 0)
                return entry.extension;
        return nullptr;
    }
}
