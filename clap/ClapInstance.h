// One instance of the CLAP plug-in: its values, the signal engine that runs them, its state and
// its editor, with CLAP's threading rules. Standard C++ with CLAP's interfaces, the engine and the
// editor window's interface (ClapEditor.h).
#pragma once

#include "ClapEditor.h"
#include "ClapParameters.h"
#include "ClapState.h"
#include "EditorEvents.h"
#include "PluginEngine.h"

#include <clap/ext/gui.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <clap/plugin.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

namespace clapplugin
{
    class Instance
    {
    public:
        Instance (const clap_host_t&, const clap_plugin_descriptor_t&) noexcept;

        const clap_plugin_t* plugin() const noexcept { return &clapPlugin; }
        static Instance& of (const clap_plugin_t* plugin) noexcept { return *static_cast<Instance*> (plugin->plugin_data); }

        // The plug-in's life, each on the thread that CLAP gives it.
        bool init() noexcept;
        bool activate (double sampleRate) noexcept;
        void deactivate() noexcept;
        void reset() noexcept;
        clap_process_status process (const clap_process_t&) noexcept;
        void destroy();

        // Parameters.
        std::optional<double> valueOf (clap_id) const noexcept;
        void flush (const clap_input_events_t*, const clap_output_events_t*) noexcept;

        // State.
        bool save (const clap_ostream_t*) const noexcept;
        bool load (const clap_istream_t*) noexcept;

        // The editor.
        bool guiSupported (const char* api, bool floating) const noexcept;
        bool createGui (const char* api, bool floating);
        void destroyGui();
        bool setGuiScale (double) noexcept;
        bool guiSize (std::uint32_t* width, std::uint32_t* height) const noexcept;
        bool setGuiParent (const clap_window_t*);
        bool showGui (bool visible);
        void onTimer (clap_id);

    private:
        bool onMainThread() const noexcept;

        void applyHostEvents (const clap_input_events_t*) noexcept;
        void tellHostOfEditorEvents (const clap_output_events_t*) noexcept;
        void setValue (int index, float value) noexcept;
        StateValues currentValues() const noexcept;
        clap_process_status statusAfter (const clap_audio_buffer_t& input, std::uint32_t numSamples) noexcept;

        void userSetValue (int parameter, float plain);
        void userGesture (int parameter, bool starting);
        void showValuesInEditor();

        clap_plugin_t clapPlugin;
        const clap_host_t& host;
        const clap_host_params_t* hostParams = nullptr;
        const clap_host_thread_check_t* hostThreads = nullptr;
        const clap_host_timer_support_t* hostTimers = nullptr;

        // Written by the host's events (audio thread, or main thread in a flush), a loaded state
        // and the editor (main thread); read at the start of every block.
        std::array<std::atomic<float>, numHostParameters> values;

        std::optional<engine::PluginEngine> signalChain; // while active
        std::uint32_t tailSamples = 0;
        std::uint32_t quietSamples = 0; // since the input last held a sound

        EditorEvents editorEvents;
        std::unique_ptr<EditorWindow> editor;
        std::optional<clap_id> editorTimer;
        StateValues shownInEditor {};
    };
}
