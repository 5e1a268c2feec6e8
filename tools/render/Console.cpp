/*
 * Serialises the render tool's terminal output behind one mutex and keeps a flag that the
 * interrupt handlers set and the renderers poll. Every line first erases the bar, and the next
 * progress call redraws it.
 */
#include "Console.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace duzozod
{
    namespace
    {
        // A volatile sig_atomic_t is the type a signal handler may write to.
        volatile std::sig_atomic_t stopFlag = 0;

        void requestStop (int) { stopFlag = 1; }
    }

    Console::Console() : onTerminal (isatty (fileno (stderr)) != 0) {}

    Console::~Console()
    {
        const std::lock_guard<std::mutex> guard (lock);
        clearBar();
    }

    void Console::line (std::ostream& stream, const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (lock);
        clearBar();
        stream << text << std::endl;
    }

    void Console::progress (double fraction)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // e.g. 0.537 shows 53%, with 53 * 40 / 100 = 21 of the 40 cells filled.
        const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0));
        if (!onTerminal || percent == shownPercent)
            return;

        shownPercent = percent;
        const int filled = percent * barWidth / 100;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (barWidth - filled), '.')
                  << "] " << percent << "%" << std::flush;
    }

    void Console::clearBar()
    {
        if (onTerminal && shownPercent >= 0)
            std::cerr << "\r" << std::string ((size_t) barWidth + 8, ' ') << "\r" << std::flush;
        // Resetting to -1, which no percentage equals, makes the next progress call redraw.
        shownPercent = -1;
    }

    void stopOnInterrupt()
    {
        std::signal (SIGINT, requestStop);
        std::signal (SIGTERM, requestStop);
    }

    bool stopRequested() { return stopFlag != 0; }
}
