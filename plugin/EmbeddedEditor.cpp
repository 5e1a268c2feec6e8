// The processor's editor in a host's window, bound to the plug-in's values through callbacks.
#include "EmbeddedEditor.h"

#include "ParameterTable.h"

#include <cmath>

// The framework's own step of its message loop on Linux, which its plug-in clients drive from the
// host's idle calls as this editor does.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
    // The loop in runPendingEvents calls this with true and stops as soon as it returns false.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using juce::detail::dispatchNextMessageOnSystemQueue;
#else
namespace juce
{
    // The same step under the older framework's namespace; the using declaration gives both builds
    // one name for it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
using juce::dispatchNextMessageOnSystemQueue;
#endif

// The host owns the window and the thread: every call arrives on the host's UI thread, which
// becomes the framework's message thread.
void EmbeddedEditor::takeMessageThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

EmbeddedEditor::FrameworkOnThisThread::FrameworkOnThisThread()
{
    // The body runs after the initialiser member is built, and this struct is EmbeddedEditor's
    // first member, so the thread is claimed before the model, the window and the editor are
    // constructed.
    takeMessageThread();
}

EmbeddedEditor::EmbeddedEditor (Binding bindingIn) : binding (std::move (bindingIn))
{
    // Listening to each parameter is how the user's edits in the editor reach the binding.
    for (auto* parameter : model.getParameters())
        parameter->addListener (this);

    // The editor is created at its own size with no transform yet, so the window starts at that
    // size and scale 1.
    editor.reset (model.createEditorIfNeeded());
    window.addAndMakeVisible (*editor);
    window.setSize (editor->getWidth(), editor->getHeight());
}

EmbeddedEditor::~EmbeddedEditor()
{
    // The window leaves the host's window before the editor inside it is destroyed, and the
    // listeners go only after the editor is gone.
    takeMessageThread();
    window.removeFromDesktop();
    editor.reset();
    for (auto* parameter : model.getParameters())
        parameter->removeListener (this);
}

void EmbeddedEditor::openIn (void* parentWindow)
{
    takeMessageThread();
    window.addToDesktop (0, parentWindow);
    window.setVisible (true);
}

void EmbeddedEditor::setVisible (bool visible)
{
    takeMessageThread();
    window.setVisible (visible);
}

void EmbeddedEditor::setScale (double hostScale)
{
    takeMessageThread();
    scale = hostScale;
    // The editor keeps its own size and only its drawing is scaled; for example, 900 by 560 at 1.5
    // gives a window of 1350 by 840.
    editor->setTransform (juce::AffineTransform::scale ((float) scale));
    window.setSize (width(), height());
}

int EmbeddedEditor::width() const
{
    return (int) std::lround (editor->getWidth() * scale);
}

int EmbeddedEditor::height() const
{
    return (int) std::lround (editor->getHeight() * scale);
}

void* EmbeddedEditor::windowHandle() const
{
    return window.getWindowHandle();
}

void EmbeddedEditor::showHostValue (int parameter, float plain)
{
    takeMessageThread();
    auto& p = parameterAt (parameter);
    // The flag is set only for the duration of this call and then restored, so
    // parameterValueChanged skips the echo back to the binding.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    p.setValueNotifyingHost (p.convertTo0to1 (plain));
}

void EmbeddedEditor::runPendingEvents()
{
    takeMessageThread();
    while (dispatchNextMessageOnSystemQueue (true))
    {
    }
}

juce::RangedAudioParameter& EmbeddedEditor::parameterAt (int parameter)
{
    // Table index, then the table's ID, then the processor's parameter; the ID is expected to
    // exist in the processor's tree.
    return *model.parameters.getParameter (engine::parameterTable[(size_t) parameter].id);
}

int EmbeddedEditor::tableIndexOf (int processorIndex) const
{
    // The listener reports the processor's own order, which is turned into the table's order
    // through the parameter's ID.
    const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (model.getParameters()[processorIndex]);
    return engine::parameterIndexOf (parameter->paramID.toRawUTF8());
}

void EmbeddedEditor::parameterValueChanged (int processorIndex, float normalised)
{
    if (applyingHostValue)
        return;
    const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (model.getParameters()[processorIndex]);
    // The binding takes plain values, so the normalised value is converted back on the parameter's
    // own range.
    binding.userSetValue (tableIndexOf (processorIndex), parameter->convertFrom0to1 (normalised));
}

void EmbeddedEditor::parameterGestureChanged (int processorIndex, bool starting)
{
    // Gestures are forwarded even while a host value is being applied.
    binding.userGesture (tableIndexOf (processorIndex), starting);
}
