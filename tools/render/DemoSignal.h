#pragma once

#include <juce_core/juce_core.h>

namespace duzozod
{
    // Writes a short stereo demo input (48 kHz, 24-bit WAV): a sawtooth bass line under a
    // two-note chord, with noise ticks on the off-beats, so that filters, drive and width all
    // have something to work on. The same file every time.
    void writeDemoInput (const juce::File& file);
}
