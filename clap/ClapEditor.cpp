// The CLAP plug-in's editor window on the processor's editor; may use the framework and the
// processor's public interface through EmbeddedEditor.
#include "ClapEditor.h"

#include "EmbeddedEditor.h"

namespace clapplugin
{
    namespace
    {
        // Adapts EmbeddedEditor to the plug-in's EditorWindow interface; each override forwards
        // straight to the one editor it owns, so the editor lives exactly as long as this window
        // object.
        class EmbeddedEditorWindow final : public EditorWindow
        {
        public:
            // Only the two callbacks are moved into the editor, setValue first and gesture second,
            // in the order the editor's braced initialiser expects them.
            explicit EmbeddedEditorWindow (EditorActions actions)
                : editor ({ std::move (actions.setValue), std::move (actions.gesture) })
            {
            }

            // The host gives the X11 window as an integer handle; it is reinterpreted as the
            // pointer that EmbeddedEditor::openIn takes.
            void openIn (unsigned long x11Window) override { editor.openIn (reinterpret_cast<void*> (x11Window)); }
            void setVisible (bool visible) override { editor.setVisible (visible); }
            void setScale (double scale) override { editor.setScale (scale); }
            // The editor's size is cast to the unsigned 32-bit width and height that CLAP asks
            // for.
            std::uint32_t width() const override { return (std::uint32_t) editor.width(); }
            std::uint32_t height() const override { return (std::uint32_t) editor.height(); }
            void showHostValue (int parameter, float plain) override { editor.showHostValue (parameter, plain); }
            void runPendingEvents() override { editor.runPendingEvents(); }

        private:
            EmbeddedEditor editor;
        };
    }

    std::unique_ptr<EditorWindow> makeEditorWindow (EditorActions actions)
    {
        return std::make_unique<EmbeddedEditorWindow> (std::move (actions));
    }
}
