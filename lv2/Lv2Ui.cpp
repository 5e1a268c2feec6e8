// The LV2 plug-in's editor: the processor's own editor (plugin/PluginEditor) in the host's window,
// bound both ways to the plug-in's control ports through the host. May use the framework, the
// processor's public interface and LV2's UI interface.
#include "PluginEditor.h"
#include "PortLayout.h"

#include <lv2/core/lv2_util.h>
#include <lv2/ui/ui.h>

// The framework's own step of its message loop on Linux, which its LV2 client drives from the
// host's idle calls as this editor does.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using juce::detail::dispatchNextMessageOnSystemQueue;
#else
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using juce::dispatchNextMessageOnSystemQueue;
#endif

namespace
{
    // The host owns the window and the thread: every call arrives on the host's UI thread, which
    // becomes the framework's message thread, and the host's idle calls run the framework's events.
    // The parameters of a processor that never plays hold the values the editor shows: a port
    // value from the host moves its parameter, and a parameter moved in the editor is written to
    // its port (the host's echo of that value changes nothing).
    class EditorInHost final : private juce::AudioProcessorParameter::Listener
    {
    public:
        EditorInHost (LV2UI_Write_Function writeFunction, LV2UI_Controller controllerIn, const LV2UI_Touch* touchIn,
                      const LV2UI_Resize* resize, void* parentWindow)
            : write (writeFunction), controller (controllerIn), touch (touchIn)
        {
            for (auto* parameter : model.getParameters())
                parameter->addListener (this);

            editor.reset (model.createEditorIfNeeded());
            editor->addToDesktop (0, parentWindow);
            editor->setVisible (true);
            if (resize != nullptr)
                resize->ui_resize (resize->handle, editor->getWidth(), editor->getHeight());
        }

        ~EditorInHost() override
        {
            takeMessageThread();
            editor.reset();
            for (auto* parameter : model.getParameters())
                parameter->removeListener (this);
        }

        LV2UI_Widget window() const { return (LV2UI_Widget) editor->getWindowHandle(); }

        void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* data)
        {
            auto* parameter = parameterOfPort (port);
            if (parameter == nullptr || format != 0 || size != sizeof (float) || data == nullptr)
                return;

            takeMessageThread();
            const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (*static_cast<const float*> (data)));
        }

        int idle()
        {
            takeMessageThread();
            while (dispatchNextMessageOnSystemQueue (true))
            {
            }
            return 0;
        }

    private:
        static void takeMessageThread() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }

        // The framework, running with the calling thread as its message thread before anything of it is built.
        struct FrameworkOnThisThread
        {
            FrameworkOnThisThread() { takeMessageThread(); }
            const juce::ScopedJuceInitialiser_GUI framework;
        };

        juce::RangedAudioParameter* parameterOfPort (std::uint32_t port)
        {
            const int index = lv2port::parameterOf (port);
            return index < 0 ? nullptr : model.parameters.getParameter (engine::parameterTable[(size_t) index].id);
        }

        std::uint32_t portOf (int processorIndex)
        {
            const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (model.getParameters()[processorIndex]);
            return lv2port::ofParameter (engine::parameterIndexOf (parameter->paramID.toRawUTF8()));
        }

        void parameterValueChanged (int processorIndex, float normalised) override
        {
            if (applyingHostValue)
                return;
            const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (model.getParameters()[processorIndex]);
            const float plain = parameter->convertFrom0to1 (normalised);
            write (controller, portOf (processorIndex), sizeof plain, 0, &plain);
        }

        // A drag in the editor is a touch of the port, for hosts that record automation by touch.
        void parameterGestureChanged (int processorIndex, bool starting) override
        {
            if (touch != nullptr)
                touch->touch (touch->handle, portOf (processorIndex), starting);
        }

        const FrameworkOnThisThread framework;
        DuzozodFiltersAudioProcessor model;
        std::unique_ptr<juce::AudioProcessorEditor> editor;

        const LV2UI_Write_Function write;
        const LV2UI_Controller controller;
        const LV2UI_Touch* const touch;
        bool applyingHostValue = false;
    };

    EditorInHost& editorOf (LV2UI_Handle handle) { return *static_cast<EditorInHost*> (handle); }

    LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                              LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        void* parent = lv2_features_data (features, LV2_UI__parent);
        if (parent == nullptr)
            return nullptr;

        auto ui = std::make_unique<EditorInHost> (
            write, controller, static_cast<const LV2UI_Touch*> (lv2_features_data (features, LV2_UI__touch)),
            static_cast<const LV2UI_Resize*> (lv2_features_data (features, LV2_UI__resize)), parent);
        *widget = ui->window();
        return ui.release();
    }

    const void* extensionData (const char* uri)
    {
        static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle ui) { return editorOf (ui).idle(); } };
        return std::strcmp (uri, LV2_UI__idleInterface) == 0 ? &idle : nullptr;
    }

    const LV2UI_Descriptor descriptor {
        DUZOZOD_LV2_URI ":UI",
        instantiate,
        [] (LV2UI_Handle ui) { delete &editorOf (ui); },
        [] (LV2UI_Handle ui, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* data) {
            editorOf (ui).portEvent (port, size, format, data);
        },
        extensionData
    };
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
