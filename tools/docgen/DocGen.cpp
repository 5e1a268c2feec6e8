// Writes the data behind the user's guide's figures, or checks that the committed data still
// matches what the code does. Usage:
//   duzozod-docgen --write DIR   computes every table and writes it into DIR
//   duzozod-docgen --check DIR   computes every table and compares it with the one in DIR
#include "Figures.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <exception>
#include <iostream>

namespace
{
    constexpr int failedCheck = 1;
    constexpr int cannotRun = 2; // bad arguments, or a measurement that could not be made

    int writeAll (const std::string& directory)
    {
        for (const auto& table : allFigureData())
        {
            writeTable (table, directory);
            std::cout << "wrote " << directory << "/" << table.fileName << " (" << table.rows.size() << " rows)\n";
        }
        return 0;
    }

    int checkAll (const std::string& directory)
    {
        int stale = 0;
        for (const auto& table : allFigureData())
        {
            const auto differences = differencesFromStored (table, directory);
            for (const auto& difference : differences)
                std::cerr << difference << "\n";
            stale += differences.empty() ? 0 : 1;
            std::cout << table.fileName << ": " << (differences.empty() ? "current" : "STALE") << "\n";
        }

        if (stale > 0)
            std::cerr << stale << " data file(s) no longer match the code: run tools/docs.sh and commit the result\n";
        return stale > 0 ? failedCheck : 0;
    }
}

int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[1], "--write") != 0 && std::strcmp (argv[1], "--check") != 0))
    {
        std::cerr << "usage: " << argv[0] << " --write DIR | --check DIR\n";
        return cannotRun;
    }

    // Parameter trees expect the framework's message manager, as inside a host.
    juce::ScopedJuceInitialiser_GUI framework;

    try
    {
        return std::strcmp (argv[1], "--write") == 0 ? writeAll (argv[2]) : checkAll (argv[2]);
    }
    catch (const std::exception& e)
    {
        std::cerr << "duzozod-docgen: " << e.what() << "\n";
        return cannotRun;
    }
}
