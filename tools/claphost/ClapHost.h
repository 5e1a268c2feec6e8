// A small CLAP host of our own on CLAP's headers, in standard C++ without the framework: it loads a
// .clap module as a DAW does, creates the plug-in, and offers the host extensions a DAW offers
// (parameters, thread check, timers, state, editor). It keeps to CLAP's thread rules itself (the
// thread that made the host is its main thread; a block runs on the thread that calls process,
// which counts as the audio thread) and records what the plug-in asks of it, for the tests. The
// render tool hosts CLAP plug-ins through it, and the tests drive the built CLAP plug-in with it.
#pragma once

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace claphost
{
    // The module, loaded and its entry initialised for as long as this lives.
    class Module
    {
    public:
        explicit Module (const std::string& path);
        ~Module();
        Module (const Module&) = delete;
        Module& operator= (const Module&) = delete;

        const clap_plugin_entry_t& entry() const { return *clapEntry; }
        const clap_plugin_factory_t& factory() const { return *pluginFactory; }

    private:
        void* handle = nullptr;
        const clap_plugin_entry_t* clapEntry = nullptr;
        const clap_plugin_factory_t* pluginFactory = nullptr;
    };

    // A parameter change for a block, at a sample offset in it.
    struct ParamChange
    {
        clap_id id;
        double value;
        std::uint32_t time = 0;
    };

    // What the plug-in sent out in a block or a flush.
    struct OutEvent
    {
        std::uint16_t type; // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
        clap_id id;
        double value; // for a value
    };

    // Which host extensions the host offers.
    struct Offers
    {
        bool params = true, threadCheck = true, timers = true, state = true, gui = true;
    };

    class Plugin
    {
    public:
        explicit Plugin (const Module&, Offers = {}, const char* pluginId = nullptr);
        ~Plugin();
        Plugin (const Plugin&) = delete;
        Plugin& operator= (const Plugin&) = delete;

        const clap_plugin_t& plugin() const { return *clapPlugin; }

        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            return static_cast<const Extension*> (clapPlugin->get_extension (clapPlugin, id));
        }

        const clap_plugin_params_t& params() const { return *extension<clap_plugin_params_t> (CLAP_EXT_PARAMS); }
        const clap_plugin_state_t& state() const { return *extension<clap_plugin_state_t> (CLAP_EXT_STATE); }
        const clap_plugin_gui_t& gui() const { return *extension<clap_plugin_gui_t> (CLAP_EXT_GUI); }

        bool activate (double sampleRate, std::uint32_t maxFrames = 4096);
        void deactivate();

        // One block on the calling thread: the input's channels and the output's (the same
        // pointers for in place), with the changes for it; what the plug-in sent out is kept.
        clap_process_status process (float* const input[2], float* const output[2], std::uint32_t frames,
                                     const std::vector<ParamChange>& changes = {});

        // A flush on the main thread (the plug-in inactive) with these changes.
        void flush (const std::vector<ParamChange>& changes = {});

        const std::vector<OutEvent>& sentOut() const { return out; }
        void forgetSentOut() { out.clear(); }

        double value (clap_id) const;
        std::optional<clap_id> idOf (const char* name) const; // by the parameter's name as listed
        std::vector<double> values() const; // in the listed order

        // State through streams that move at most so many bytes per call.
        std::vector<std::uint8_t> saveState (std::size_t bytesPerCall = SIZE_MAX) const;
        bool loadState (const std::vector<std::uint8_t>&, std::size_t bytesPerCall = SIZE_MAX);

        // What the plug-in asked of the host.
        int rescans() const { return rescanCalls; }
        int flushRequests() const { return flushRequestCalls.load(); }
        int callsOnWrongThread() const { return wrongThreadCalls.load(); }

        // The editor's timers, run as a host's event loop runs them.
        void runTimers();
        std::size_t timerCount() const { return timers.size(); }

        // The thread that counts as the audio thread while a block runs (the calling one), and
        // the main thread, for testing the plug-in's own checks.
        void pretendOffMainThread (bool off) { offMainThread = off; }

    private:
        static Plugin& hostOf (const clap_host_t*);
        const void* hostExtension (const char* id) const;
        bool isMainThread() const;
        void noteIfNotMain();

        clap_host_t host;
        Offers offers;
        const clap_plugin_t* clapPlugin = nullptr;
        const std::thread::id mainThread = std::this_thread::get_id();
        std::atomic<bool> inProcess { false };
        bool offMainThread = false;

        std::vector<OutEvent> out;
        std::vector<clap_event_param_value_t> changeBuffer;
        std::vector<clap_id> timers;
        clap_id nextTimer = 1;
        int rescanCalls = 0;
        std::atomic<int> flushRequestCalls { 0 }, wrongThreadCalls { 0 };
    };
}
