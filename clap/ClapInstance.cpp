// One instance of the CLAP plug-in.
#include "ClapInstance.h"

#include "ClapExtensions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace clapplugin
{
    namespace
    {
        template <typename Extension>
        const Extension* hostExtension (const clap_host_t& host, const char* id) noexcept
        {
            return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
        }

        bool isStereo (const clap_audio_buffer_t& buffer) noexcept
        {
            return buffer.channel_count >= 2 && buffer.data32 != nullptr && buffer.data32[0] != nullptr
                   && buffer.data32[1] != nullptr;
        }

        bool holdsSound (const clap_audio_buffer_t& input, std::uint32_t numSamples) noexcept
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                const float* samples = input.data32[channel];
                if (std::any_of (samples, samples + numSamples, [] (float s) { return s != 0.0f; }))
                    return true;
            }
            return false;
        }

        clap_event_header_t headerOf (std::uint32_t size, std::uint16_t type) noexcept
        {
            return { size, 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
        }

        bool tellHost (const clap_output_events_t& out, const EditorEvent& event) noexcept
        {
            const clap_id id = idOfIndex (event.parameter);
            if (event.kind == EditorEvent::Kind::value)
            {
                const clap_event_param_value_t value { headerOf (sizeof (clap_event_param_value_t), CLAP_EVENT_PARAM_VALUE),
                                                       id, nullptr, -1, -1, -1, -1, event.value };
                return out.try_push (&out, &value.header);
            }
            const auto type = event.kind == EditorEvent::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                             : CLAP_EVENT_PARAM_GESTURE_END;
            const clap_event_param_gesture_t gesture { headerOf (sizeof (clap_event_param_gesture_t), (std::uint16_t) type), id };
            return out.try_push (&out, &gesture.header);
        }

        // How often the editor runs its events and follows the values: about a display's frame.
        constexpr std::uint32_t editorTimerMilliseconds = 16;
    }

    Instance::Instance (const clap_host_t& hostIn, const clap_plugin_descriptor_t& descriptor) noexcept
        : clapPlugin {
              &descriptor,
              this,
              [] (const clap_plugin_t* p) { return of (p).init(); },
              [] (const clap_plugin_t* p) { of (p).destroy(); },
              [] (const clap_plugin_t* p, double rate, std::uint32_t, std::uint32_t) { return of (p).activate (rate); },
              [] (const clap_plugin_t* p) { of (p).deactivate(); },
              [] (const clap_plugin_t*) { return true; },
              [] (const clap_plugin_t*) {},
              [] (const clap_plugin_t* p) { of (p).reset(); },
              [] (const clap_plugin_t* p, const clap_process_t* process) {
                  return process != nullptr ? of (p).process (*process) : CLAP_PROCESS_ERROR;
              },
              [] (const clap_plugin_t*, const char* id) { return extensionOf (id); },
              [] (const clap_plugin_t*) {} },
          host (hostIn)
    {
        for (int i = 0; i < numHostParameters; ++i)
            values[(size_t) i].store ((float) describe (i).default_value);
    }

    bool Instance::init() noexcept
    {
        hostParams = hostExtension<clap_host_params_t> (host, CLAP_EXT_PARAMS);
        hostThreads = hostExtension<clap_host_thread_check_t> (host, CLAP_EXT_THREAD_CHECK);
        hostTimers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
        return true;
    }

    void Instance::destroy()
    {
        destroyGui();
        delete this;
    }

    // CLAP's rules say which thread calls what; where the host can tell, a call on the wrong
    // thread is refused rather than run against the thread it could race with.
    bool Instance::onMainThread() const noexcept
    {
        return hostThreads == nullptr || hostThreads->is_main_thread == nullptr || hostThreads->is_main_thread (&host);
    }

    bool Instance::activate (double sampleRate) noexcept
    {
        if (!onMainThread())
            return false;
        signalChain.emplace (sampleRate);
        tailSamples = (std::uint32_t) std::ceil (engine::tailSeconds * engine::usableSampleRate (sampleRate));
        quietSamples = 0;
        return true;
    }

    void Instance::deactivate() noexcept
    {
        if (onMainThread())
            signalChain.reset();
    }

    void Instance::reset() noexcept
    {
        if (signalChain)
            signalChain->restart();
        quietSamples = 0;
    }

    clap_process_status Instance::process (const clap_process_t& p) noexcept
    {
        applyHostEvents (p.in_events);
        tellHostOfEditorEvents (p.out_events);
        if (!signalChain || p.audio_inputs_count < 1 || p.audio_outputs_count < 1 || p.audio_inputs == nullptr
            || p.audio_outputs == nullptr || !isStereo (p.audio_inputs[0]) || !isStereo (p.audio_outputs[0]))
            return CLAP_PROCESS_ERROR;

        const auto& input = p.audio_inputs[0];
        float* const* outputs = p.audio_outputs[0].data32;
        const auto status = statusAfter (input, p.frames_count);
        for (int channel = 0; channel < 2; ++channel)
            if (input.data32[channel] != outputs[channel])
                std::memmove (outputs[channel], input.data32[channel], p.frames_count * sizeof (float));

        // Bypassed: the input passes unchanged and the engine's state waits.
        if (values[bypassIndex].load (std::memory_order_relaxed) > 0.5f)
            return status;

        engine::ParameterValues blockValues;
        for (size_t i = 0; i < blockValues.size(); ++i)
            blockValues[i] = values[i].load (std::memory_order_relaxed);
        signalChain->process (outputs, p.frames_count, blockValues);
        return status;
    }

    // The output rings on for the tail's length after the input falls silent; after that the host
    // may stop calling until sound or events come again.
    clap_process_status Instance::statusAfter (const clap_audio_buffer_t& input, std::uint32_t numSamples) noexcept
    {
        if (holdsSound (input, numSamples))
            quietSamples = 0;
        else
            quietSamples = (std::uint32_t) std::min<std::uint64_t> ((std::uint64_t) quietSamples + numSamples,
                                                                    std::numeric_limits<std::uint32_t>::max());
        return quietSamples >= tailSamples ? CLAP_PROCESS_SLEEP : CLAP_PROCESS_CONTINUE;
    }

    // Every change of a block applies from the block's start, the last one of each parameter
    // winning, as the VST3 plug-in applies a host's changes: the same changes in the same blocks
    // give the same sound in both formats.
    void Instance::applyHostEvents (const clap_input_events_t* in) noexcept
    {
        if (in == nullptr || in->size == nullptr || in->get == nullptr)
            return;
        const std::uint32_t count = in->size (in);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto* header = in->get (in, i);
            if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE
                || header->size < sizeof (clap_event_param_value_t))
                continue;
            const auto* event = reinterpret_cast<const clap_event_param_value_t*> (header);
            if (const auto index = indexOfId (event->param_id))
                if (const auto value = valueFromHost (*index, event->value))
                    setValue (*index, *value);
        }
    }

    void Instance::tellHostOfEditorEvents (const clap_output_events_t* out) noexcept
    {
        if (out == nullptr || out->try_push == nullptr)
            return;
        while (const auto event = editorEvents.pop())
            tellHost (*out, *event);
    }

    void Instance::setValue (int index, float value) noexcept
    {
        values[(size_t) index].store (value, std::memory_order_relaxed);
    }

    StateValues Instance::currentValues() const noexcept
    {
        StateValues current;
        for (size_t i = 0; i < current.size(); ++i)
            current[i] = values[i].load();
        return current;
    }

    std::optional<double> Instance::valueOf (clap_id id) const noexcept
    {
        if (const auto index = indexOfId (id))
            return values[(size_t) *index].load();
        return std::nullopt;
    }

    // The host calls flush on the audio thread while the plug-in is active and on the main thread
    // otherwise, never beside process.
    void Instance::flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
    {
        applyHostEvents (in);
        tellHostOfEditorEvents (out);
    }

    bool Instance::save (const clap_ostream_t* stream) const noexcept
    {
        return stream != nullptr && onMainThread() && writeState (*stream, currentValues());
    }

    // A state that cannot be read changes nothing. One that can sets every value at once, and the
    // host is asked to read them again.
    bool Instance::load (const clap_istream_t* stream) noexcept
    {
        if (stream == nullptr || !onMainThread())
            return false;
        const auto loaded = readState (*stream);
        if (!loaded)
            return false;
        for (int i = 0; i < numHostParameters; ++i)
            setValue (i, (*loaded)[(size_t) i]);
        if (hostParams != nullptr && hostParams->rescan != nullptr)
            hostParams->rescan (&host, CLAP_PARAM_RESCAN_VALUES);
        return true;
    }

    // The editor embeds in the host's X11 window and runs on the host's timer: without a timer
    // from the host nothing would run its events, so it offers no editor then.
    bool Instance::guiSupported (const char* api, bool floating) const noexcept
    {
        return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && !floating && hostTimers != nullptr
               && hostTimers->register_timer != nullptr && hostTimers->unregister_timer != nullptr;
    }

    bool Instance::createGui (const char* api, bool floating)
    {
        if (editor != nullptr || !onMainThread() || !guiSupported (api, floating))
            return false;
        clap_id timer = CLAP_INVALID_ID;
        if (!hostTimers->register_timer (&host, editorTimerMilliseconds, &timer))
            return false;
        editorTimer = timer;
        // An editor that cannot be made (no memory, no display) is a refusal, never an exception
        // through the host's call.
        try
        {
            editor = makeEditorWindow ({ [this] (int parameter, float plain) { userSetValue (parameter, plain); },
                                         [this] (int parameter, bool starting) { userGesture (parameter, starting); } });
        }
        catch (...)
        {
            hostTimers->unregister_timer (&host, timer);
            editorTimer.reset();
            return false;
        }
        shownInEditor.fill (std::numeric_limits<float>::quiet_NaN());
        showValuesInEditor();
        return true;
    }

    void Instance::destroyGui()
    {
        if (editor == nullptr || !onMainThread())
            return;
        hostTimers->unregister_timer (&host, *editorTimer);
        editorTimer.reset();
        editor.reset();
    }

    bool Instance::setGuiScale (double scale) noexcept
    {
        if (editor == nullptr || !(scale > 0.0) || !std::isfinite (scale) || !onMainThread())
            return false;
        editor->setScale (scale);
        return true;
    }

    bool Instance::guiSize (std::uint32_t* width, std::uint32_t* height) const noexcept
    {
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;
        *width = editor->width();
        *height = editor->height();
        return true;
    }

    bool Instance::setGuiParent (const clap_window_t* window)
    {
        if (editor == nullptr || window == nullptr || window->api == nullptr
            || std::strcmp (window->api, CLAP_WINDOW_API_X11) != 0 || !onMainThread())
            return false;
        editor->openIn (window->x11);
        return true;
    }

    bool Instance::showGui (bool visible)
    {
        if (editor == nullptr || !onMainThread())
            return false;
        editor->setVisible (visible);
        return true;
    }

    void Instance::onTimer (clap_id timer)
    {
        if (editor == nullptr || timer != editorTimer || !onMainThread())
            return;
        showValuesInEditor();
        editor->runPendingEvents();
    }

    // The editor follows every value that changed since it last showed it, whoever changed it.
    void Instance::showValuesInEditor()
    {
        for (int i = 0; i < engine::numParameters; ++i)
        {
            const float value = values[(size_t) i].load();
            if (value != shownInEditor[(size_t) i])
            {
                shownInEditor[(size_t) i] = value;
                editor->showHostValue (i, value);
            }
        }
    }

    // A knob moved by the user is in force at once, and the host hears of it at its next block or,
    // while the plug-in is not processing, at the flush it is asked for.
    void Instance::userSetValue (int parameter, float plain)
    {
        setValue (parameter, plain);
        shownInEditor[(size_t) parameter] = plain;
        editorEvents.push ({ EditorEvent::Kind::value, parameter, plain });
        if (hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (&host);
    }

    void Instance::userGesture (int parameter, bool starting)
    {
        const auto kind = starting ? EditorEvent::Kind::gestureBegin : EditorEvent::Kind::gestureEnd;
        editorEvents.push ({ kind, parameter, 0.0f });
        if (hostParams != nullptr && hostParams->request_flush != nullptr)
            hostParams->request_flush (&host);
    }
}
