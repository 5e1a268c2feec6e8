// The LV2 plug-in's editor: the processor's own editor (plugin/PluginEditor) in the host's window,
// bound both ways to the plug-in's control ports through the host. May use the framework, the
// processor's public interface and LV2's UI interface.
#include "EmbeddedEditor.h"
#include "PortLayout.h"

#include <lv2/core/lv2_util.h>
#include <lv2/ui/ui.h>

#include <cstring>

namespace
{
    // The host's idle calls run the editor's events. A port value from the host moves its
    // parameter in the editor, and a parameter moved in the editor is written to its port (the
    // host's echo of that value changes nothing).
    class EditorInHost final
    {
    public:
        EditorInHost (LV2UI_Write_Function write, LV2UI_Controller controller, const LV2UI_Touch* touch,
                      const LV2UI_Resize* resize, void* parentWindow)
            : editor ({ [write, controller] (int parameter, float plain) {
                           write (controller, lv2port::ofParameter (parameter), sizeof plain, 0, &plain);
                       },
                        // A drag in the editor is a touch of the port, for hosts that record automation by touch.
                        [touch] (int parameter, bool starting) {
                            if (touch != nullptr)
                                touch->touch (touch->handle, lv2port::ofParameter (parameter), starting);
                        } })
        {
            editor.openIn (parentWindow);
            if (resize != nullptr)
                resize->ui_resize (resize->handle, editor.width(), editor.height());
        }

        LV2UI_Widget window() const { return (LV2UI_Widget) editor.windowHandle(); }

        void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* data)
        {
            const int parameter = lv2port::parameterOf (port);
            if (parameter >= 0 && format == 0 && size == sizeof (float) && data != nullptr)
                editor.showHostValue (parameter, *static_cast<const float*> (data));
        }

        int idle()
        {
            editor.runPendingEvents();
            return 0;
        }

    private:
        EmbeddedEditor editor;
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
