#pragma once

#include "HostedPlugin.h"

#include <iostream>

namespace duzozod
{
    // The frame of a command-line tool that hosts the plug-in: the framework set up as a host's
    // main thread has it, and any failure printed as the one line "tool: message" with exit code 1.
    inline int runToolMain (const char* toolName, int argc, char* argv[], int (*body) (const juce::StringArray&))
    {
        juce::ScopedJuceInitialiser_GUI framework;
        try
        {
            return body (juce::StringArray (argv + 1, argc - 1));
        }
        catch (const std::exception& e)
        {
            std::cerr << toolName << ": " << e.what() << std::endl;
            return 1;
        }
    }
}
