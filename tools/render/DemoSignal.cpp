/*
 * Synthesises the demo input sample by sample and writes it through openWavWriter. It holds 32
 * quarter-second beats at 48 kHz, each beat's bass note taken in turn from an eight-entry table
 * and shaped by a decaying envelope. Above the bass sit steady chord tones that differ between
 * left and right, with a noise tick on odd beats.
 */
#include "DemoSignal.h"
#include "FileRenderer.h"

#include <array>
#include <cmath>

namespace duzozod
{
    namespace
    {
        constexpr double sampleRate = 48000.0;
        constexpr double beatSeconds = 0.25;
        constexpr int beats = 32; // eight seconds
        constexpr std::array<double, 8> bassLineHz { 55.0, 55.0, 82.41, 55.0, 65.41, 55.0, 98.0, 73.42 };

        // Maps a phase in cycles to a ramp from -1 to 1, e.g. phase 2.25 keeps 0.25 and gives
        // -0.5.
        double sawtooth (double phase) { return 2.0 * (phase - std::floor (phase)) - 1.0; }

        // A note that starts loud and decays, so the drive hears changing levels.
        double envelope (double secondsIntoBeat) { return std::exp (-secondsIntoBeat * 9.0); }

        juce::AudioBuffer<float> makeDemo()
        {
            // 32 * 0.25 s * 48000 Hz = 384000 samples.
            const int length = (int) (beats * beatSeconds * sampleRate);
            juce::AudioBuffer<float> demo (2, length);
            // A fixed seed makes the noise, and so the file, the same on every run.
            juce::Random noise (2026);

            for (int i = 0; i < length; ++i)
            {
                const double t = i / sampleRate;
                const int beat = (int) (t / beatSeconds);
                const double intoBeat = t - beat * beatSeconds;
                const double bassHz = bassLineHz[(size_t) beat % bassLineHz.size()];

                const double bass = 0.45 * envelope (intoBeat) * sawtooth (t * bassHz);
                const double chordLeft = 0.12 * sawtooth (t * 220.0);
                const double chordRight = 0.12 * sawtooth (t * 277.18);
                // The tick is added to the left channel and subtracted from the right.
                const double tick = (beat % 2 == 1) ? 0.2 * std::exp (-intoBeat * 60.0) * (noise.nextDouble() * 2.0 - 1.0) : 0.0;

                demo.setSample (0, i, (float) (bass + chordLeft + tick));
                demo.setSample (1, i, (float) (bass + chordRight - tick));
            }
            return demo;
        }
    }

    void writeDemoInput (const juce::File& file)
    {
        const auto demo = makeDemo();
        file.deleteFile();
        const auto writer = openWavWriter (file, sampleRate, SampleFormat::int24);
        if (!writer->writeFromAudioSampleBuffer (demo, 0, demo.getNumSamples()))
            throw UserError ("cannot write " + file.getFullPathName().toStdString());
    }
}
