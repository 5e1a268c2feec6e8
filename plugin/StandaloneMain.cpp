// The standalone application's entry point: answers --help and --version on the terminal without
// opening a window or an audio device, and otherwise starts the framework's standalone
// application. May use: the framework's application classes and VersionText.h.
#include "VersionText.h"

#include <juce_events/juce_events.h>

#include <iostream>

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
    constexpr const char* program = "duzozod-radizaz";

    constexpr const char* usage = "Usage: duzozod-radizaz [--help | --version]\n"
                                  "Opens the " DUZOZOD_PRODUCT_NAME " effect as an application of its own: the plug-in's\n"
                                  "window, processing the input of the audio device chosen under \"Options\" and\n"
                                  "playing the result on its output. The device settings and the plug-in's\n"
                                  "settings are kept for the next start.\n"
                                  "\n"
                                  "Options:\n"
                                  "  --help     print this text and exit\n"
                                  "  --version  print the version and the JUCE version it was built on, and exit\n";
}

int main (int argc, char* argv[])
{
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.contains ("--version"))
    {
        std::cout << duzozod::versionText (program);
        return 0;
    }
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
