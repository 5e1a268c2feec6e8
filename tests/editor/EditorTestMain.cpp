#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The editor tests run inside a GUI application, as the editor does inside a host: only then does
// the framework call XInitThreads and install its X error handlers, without which the first
// harmless X error (a bare virtual display has no window manager) ends the process. The tests run
// on the message thread from initialise(); they pump the message queue themselves.
class EditorTestApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "DuzozodEditorTests"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
};

static juce::JUCEApplicationBase* createEditorTestApplication() { return new EditorTestApplication(); }

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = &createEditorTestApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
