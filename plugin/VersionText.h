// The text that the project's programs print for --version: the program, the product and its
// version, and the framework release it was built on. May use: the framework's core module and
// the DUZOZOD_PRODUCT_NAME and DUZOZOD_VERSION definitions that the build gives each program.
#pragma once

#include <juce_core/juce_core.h>

namespace duzozod
{
    // In the GNU form ("program (package) version" on the first line), which manual-page tools
    // read.
    inline juce::String versionText (const char* program)
    {
        return juce::String (program) + " (" DUZOZOD_PRODUCT_NAME ") " DUZOZOD_VERSION "\n"
               + "Built on JUCE " + juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION)
               + "." + juce::String (JUCE_BUILDNUMBER) + "\n";
    }
}
