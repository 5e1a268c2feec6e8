#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>
#include <mutex>

namespace duzozod
{
    // The terminal as the render tool's threads share it: whole lines on stdout or stderr, and one
    // progress bar on stderr that no line breaks up. The bar is drawn only while stderr is a
    // terminal, so logs and pipes stay clean; it is redrawn only when its percentage changes.
    class Console
    {
    public:
        Console();
        ~Console();

        void line (std::ostream& stream, const juce::String& text);
        void progress (double fraction);

    private:
        void clearBar();

        static constexpr int barWidth = 40;
        const bool onTerminal;
        int shownPercent = -1;
        std::mutex lock;
    };

    // Ctrl-C or a kill asks the render to stop at its next block; unwinding then removes the
    // temporary files, so nothing half-written is left.
    void stopOnInterrupt();
    bool stopRequested();
}
