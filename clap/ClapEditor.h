// The CLAP plug-in's editor window as the plug-in sees it, without the framework that draws it
// (ClapEditor.cpp builds it on the processor's editor). Standard C++ only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace clapplugin
{
    class EditorWindow
    {
    public:
        virtual ~EditorWindow() = default;

        virtual void openIn (unsigned long x11Window) = 0;
        virtual void setVisible (bool) = 0;
        virtual void setScale (double) = 0;
        virtual std::uint32_t width() const = 0;
        virtual std::uint32_t height() const = 0;

        // A value the editor follows without reporting it back, by the parameter table's index.
        virtual void showHostValue (int parameter, float plain) = 0;
        virtual void runPendingEvents() = 0;
    };

    // What the user does in the editor, by the parameter table's index: a plain value set, a
    // gesture started or ended.
    struct EditorActions
    {
        std::function<void (int parameter, float plain)> setValue;
        std::function<void (int parameter, bool starting)> gesture;
    };

    // The editor, on the calling thread (the host's main thread), in no window yet.
    std::unique_ptr<EditorWindow> makeEditorWindow (EditorActions);
}
