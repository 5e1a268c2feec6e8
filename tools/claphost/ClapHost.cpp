// A small CLAP host on CLAP's headers, without the framework.
#include "ClapHost.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace claphost
{
    namespace
    {
        // Enough for every test's changes and the editor's events of a block: the host allocates
        // nothing while a block runs, so that the plug-in's own heap calls can be counted.
        constexpr std::size_t maxChangesPerBlock = 512;
        // Loads a CLAP module through dlopen and its clap_entry symbol, then creates one plug-in
        // from the module's factory with a host whose host_data points back at the Plugin, so each
        // host callback finds its Plugin through hostOf. Process and flush wrap the caller's
        // changes in an EventLists built over the Plugin's preallocated buffers, and the plug-in's
        // output events accumulate in out until forgetSentOut. The Module must outlive every
        // Plugin made from it, because the plug-in's destroy runs code in the library that the
        // Module's destructor closes. State moves through streams capped per call, and the timers
        // the plug-in registers are kept for runTimers.
        constexpr std::size_t maxEventsSentOut = 8192;

        // The event lists of one block or flush: the host's changes in, what the plug-in sends out
        // recorded (as far as the room kept for it goes).
        class EventLists
        {
        public:
            // Rebuilds the change list in the Plugin's reused storage; up to maxChangesPerBlock
            // changes fit in the capacity reserved there without allocating.
            EventLists (std::vector<clap_event_param_value_t>& storage, const std::vector<ParamChange>& changesIn,
                        std::vector<OutEvent>& sentOut)
                : changes (storage), sent (sentOut)
            {
                // clear keeps the vector's capacity, so reuse from block to block does not
                // reallocate.
                changes.clear();
                for (const auto& change : changesIn)
                {
                    clap_event_param_value_t event {};
                    event.header = { sizeof event, change.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                    event.param_id = change.id;
                    // In CLAP, -1 means any note, port, channel and key, so each change applies to
                    // the parameter as a whole.
                    event.note_id = event.port_index = event.channel = event.key = -1;
                    event.value = change.value;
                    changes.push_back (event);
                }
            }

            // The in and out lists carry this as their context, so a copy would still point back
            // at the original.
            EventLists (const EventLists&) = delete;
            EventLists& operator= (const EventLists&) = delete;

            clap_input_events_t in { this, &size, &get };
            clap_output_events_t out { this, &push };

        private:
            static std::uint32_t size (const clap_input_events_t* list)
            {
                return (std::uint32_t) static_cast<const EventLists*> (list->ctx)->changes.size();
            }

            static const clap_event_header_t* get (const clap_input_events_t* list, std::uint32_t index)
            {
                const auto& events = static_cast<const EventLists*> (list->ctx)->changes;
                // An index past the end gives nullptr rather than reading outside the list.
                return index < events.size() ? &events[index].header : nullptr;
            }

            static bool push (const clap_output_events_t* list, const clap_event_header_t* header)
            {
                // The context is a const pointer, but sent is a reference member, so the vector it
                // refers to can still be changed through it.
                auto& sent = static_cast<const EventLists*> (list->ctx)->sent;
                // Refusing once size reaches capacity keeps push from reallocating during a block.
                // The 8192 reserved in the Plugin constructor stays in place after forgetSentOut,
                // because clear keeps capacity.
                if (sent.size() == sent.capacity() || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
                    return false;
                if (header->type == CLAP_EVENT_PARAM_VALUE)
                {
                    const auto* event = reinterpret_cast<const clap_event_param_value_t*> (header);
                    sent.push_back ({ header->type, event->param_id, event->value });
                    return true;
                }
                if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
                {
                    // Gestures carry no value, so 0.0 is recorded in that field.
                    sent.push_back ({ header->type, reinterpret_cast<const clap_event_param_gesture_t*> (header)->param_id, 0.0 });
                    return true;
                }
                // Any other core event type is refused and not recorded.
                return false;
            }

            std::vector<clap_event_param_value_t>& changes;
            std::vector<OutEvent>& sent;
        };

        // The state of one stream: data is filled on save, source is read on load, position counts
        // the bytes already read, and perCall caps each transfer.
        struct Bytes
        {
            std::vector<std::uint8_t>* data;
            const std::vector<std::uint8_t>* source;
            std::size_t position, perCall;
        };
    }

    Module::Module (const std::string& path)
    {
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here; RTLD_LOCAL
        // keeps the module's symbols out of the global namespace.
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error (dlerror());
        clapEntry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        if (clapEntry == nullptr || !clapEntry->init (path.c_str()))
            throw std::runtime_error ("no CLAP entry in " + path);
        pluginFactory = static_cast<const clap_plugin_factory_t*> (clapEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (pluginFactory == nullptr)
            throw std::runtime_error ("no plug-in factory in " + path);
    }

    // deinit runs before dlclose, while the entry's code is still mapped.
    Module::~Module()
    {
        clapEntry->deinit();
        dlclose (handle);
    }

    // The fields after the callback name are request_restart, request_process and
    // request_callback, and all three do nothing.
    Plugin::Plugin (const Module& module, Offers offered, const char* pluginId)
        : host { CLAP_VERSION_INIT, this, "clap test host", "Dirada Lab", "", "1",
                 [] (const clap_host_t* h, const char* id) { return hostOf (h).hostExtension (id); },
                 [] (const clap_host_t*) {}, [] (const clap_host_t*) {}, [] (const clap_host_t*) {} },
          offers (offered)
    {
        // Reserved once here, so that process and flush do not allocate while they run.
        out.reserve (maxEventsSentOut);
        changeBuffer.reserve (maxChangesPerBlock);
        const auto& factory = module.factory();
        // With no id given, the factory's first descriptor is used.
        const char* id = pluginId != nullptr ? pluginId : factory.get_plugin_descriptor (&factory, 0)->id;
        clapPlugin = factory.create_plugin (&factory, &host, id);
        if (clapPlugin == nullptr || !clapPlugin->init (clapPlugin))
            throw std::runtime_error (std::string ("the factory made no plug-in ") + id);
    }

    Plugin::~Plugin() { clapPlugin->destroy (clapPlugin); }

    Plugin& Plugin::hostOf (const clap_host_t* h) { return *static_cast<Plugin*> (h->host_data); }

    // The main thread is the one that constructed the Plugin, unless a test pretends to be off it.
    bool Plugin::isMainThread() const { return std::this_thread::get_id() == mainThread && !offMainThread; }

    void Plugin::noteIfNotMain()
    {
        if (!isMainThread())
            ++wrongThreadCalls;
    }

    const void* Plugin::hostExtension (const char* id) const
    {
        // These tables are static and shared by every Plugin, and each lambda finds its own Plugin
        // through host_data. A rescan is counted and checked for the thread, a clear is only
        // checked, and a flush request is counted without any thread check.
        static const clap_host_params_t params {
            [] (const clap_host_t* h, clap_param_rescan_flags) {
                hostOf (h).noteIfNotMain();
                ++hostOf (h).rescanCalls;
            },
            [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { hostOf (h).noteIfNotMain(); },
            [] (const clap_host_t* h) { ++hostOf (h).flushRequestCalls; }
        };
        // is_audio_thread answers from inProcess, so any thread that calls it while a block runs
        // counts as the audio thread.
        static const clap_host_thread_check_t threadCheck {
            [] (const clap_host_t* h) { return hostOf (h).isMainThread(); },
            [] (const clap_host_t* h) { return hostOf (h).inProcess.load(); }
        };
        // The requested period is ignored. Ids are handed out from 1 upward and never reused, and
        // unregistering an id that is not registered returns false.
        static const clap_host_timer_support_t timerSupport {
            [] (const clap_host_t* h, std::uint32_t, clap_id* timer) {
                auto& self = hostOf (h);
                self.noteIfNotMain();
                *timer = self.nextTimer++;
                self.timers.push_back (*timer);
                return true;
            },
            [] (const clap_host_t* h, clap_id timer) {
                auto& self = hostOf (h);
                self.noteIfNotMain();
                const auto found = std::find (self.timers.begin(), self.timers.end(), timer);
                if (found == self.timers.end())
                    return false;
                self.timers.erase (found);
                return true;
            }
        };
        static const clap_host_state_t state { [] (const clap_host_t* h) { hostOf (h).noteIfNotMain(); } };
        // In order: resize hints are ignored, and the requests to resize, show and hide are all
        // declined, while the closed notice is ignored.
        static const clap_host_gui_t gui { [] (const clap_host_t*) {},
                                           [] (const clap_host_t*, std::uint32_t, std::uint32_t) { return false; },
                                           [] (const clap_host_t*) { return false; },
                                           [] (const clap_host_t*) { return false; },
                                           [] (const clap_host_t*, bool) {} };

        const std::string name (id);
        // An extension is returned only if it is offered; any other id, or one that is switched
        // off in offers, gets nullptr.
        if (name == CLAP_EXT_PARAMS && offers.params)
            return &params;
        if (name == CLAP_EXT_THREAD_CHECK && offers.threadCheck)
            return &threadCheck;
        if (name == CLAP_EXT_TIMER_SUPPORT && offers.timers)
            return &timerSupport;
        if (name == CLAP_EXT_STATE && offers.state)
            return &state;
        if (name == CLAP_EXT_GUI && offers.gui)
            return &gui;
        return nullptr;
    }

    bool Plugin::activate (double sampleRate, std::uint32_t maxFrames)
    {
        // The 1 is the minimum frame count.
        return clapPlugin->activate (clapPlugin, sampleRate, 1, maxFrames);
    }

    void Plugin::deactivate() { clapPlugin->deactivate (clapPlugin); }

    clap_process_status Plugin::process (float* const input[2], float* const output[2], std::uint32_t frames,
                                         const std::vector<ParamChange>& changes)
    {
        EventLists events (changeBuffer, changes, out);
        // The fields are two float channels, no double buffers, latency 0 and no constant
        // channels.
        clap_audio_buffer_t inputBuffer { const_cast<float**> (input), nullptr, 2, 0, 0 };
        clap_audio_buffer_t outputBuffer { const_cast<float**> (output), nullptr, 2, 0, 0 };
        // A steady time of -1 marks it as unknown, and there is no transport, with one input port
        // and one output port.
        const clap_process_t block { -1, frames, nullptr, &inputBuffer, &outputBuffer, 1, 1, &events.in, &events.out };

        // inProcess brackets only the plug-in's call, so the thread check reports an audio thread
        // just for that span.
        inProcess = true;
        const auto status = clapPlugin->process (clapPlugin, &block);
        inProcess = false;
        return status;
    }

    void Plugin::flush (const std::vector<ParamChange>& changes)
    {
        EventLists events (changeBuffer, changes, out);
        // A flush uses the same buffers as process, so its output events add to those of earlier
        // blocks.
        params().flush (clapPlugin, &events.in, &events.out);
    }

    double Plugin::value (clap_id id) const
    {
        double v = 0.0;
        if (!params().get_value (clapPlugin, id, &v))
            throw std::runtime_error ("no value for parameter " + std::to_string (id));
        return v;
    }

    std::optional<clap_id> Plugin::idOf (const char* name) const
    {
        // The first parameter whose listed name matches wins, and count is asked again on each
        // pass.
        for (std::uint32_t i = 0; i < params().count (clapPlugin); ++i)
        {
            clap_param_info_t info {};
            if (params().get_info (clapPlugin, i, &info) && std::strcmp (info.name, name) == 0)
                return info.id;
        }
        return std::nullopt;
    }

    std::vector<double> Plugin::values() const
    {
        std::vector<double> all;
        for (std::uint32_t i = 0; i < params().count (clapPlugin); ++i)
        {
            clap_param_info_t info {};
            // A failed get_info leaves info zeroed, and value then throws unless that id has a
            // value.
            params().get_info (clapPlugin, i, &info);
            all.push_back (value (info.id));
        }
        return all;
    }

    std::vector<std::uint8_t> Plugin::saveState (std::size_t bytesPerCall) const
    {
        std::vector<std::uint8_t> saved;
        Bytes bytes { &saved, nullptr, 0, bytesPerCall };
        // Each write takes at most perCall bytes and returns the count, so the plug-in must loop.
        // For example, with perCall 3, ten bytes arrive as writes of 3, 3, 3 and 1.
        const clap_ostream_t stream { &bytes, [] (const clap_ostream_t* s, const void* data, std::uint64_t size) -> std::int64_t {
                                          auto& b = *static_cast<Bytes*> (s->ctx);
                                          const auto taken = std::min<std::uint64_t> (size, b.perCall);
                                          const auto* first = static_cast<const std::uint8_t*> (data);
                                          b.data->insert (b.data->end(), first, first + taken);
                                          return (std::int64_t) taken;
                                      } };
        if (!state().save (clapPlugin, &stream))
            throw std::runtime_error ("the plug-in saved no state");
        return saved;
    }

    bool Plugin::loadState (const std::vector<std::uint8_t>& data, std::size_t bytesPerCall)
    {
        Bytes bytes { nullptr, &data, 0, bytesPerCall };
        const clap_istream_t stream { &bytes, [] (const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t {
                                          auto& b = *static_cast<Bytes*> (s->ctx);
                                          // The smallest of the request, the cap and what remains
                                          // is copied. Once position reaches the end this is 0,
                                          // which tells the plug-in the stream has ended.
                                          const auto given = std::min<std::uint64_t> (
                                              { size, b.perCall, (std::uint64_t) (b.source->size() - b.position) });
                                          std::memcpy (buffer, b.source->data() + b.position, given);
                                          b.position += given;
                                          return (std::int64_t) given;
                                      } };
        return state().load (clapPlugin, &stream);
    }

    void Plugin::runTimers()
    {
        const auto* timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        // Iterating over a copy lets on_timer register or unregister timers without invalidating
        // the loop.
        for (const auto timer : std::vector<clap_id> (timers))
            timerSupport->on_timer (clapPlugin, timer);
    }
}
