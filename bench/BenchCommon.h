#pragma once

#include "ProcessorSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

// Shared by every benchmark of this program: the sample rate, the noise that every chain
// processes, and the counter that turns a run's time into nanoseconds per channel-sample.
namespace bench
{
    inline constexpr double sampleRate = 48000.0;
    inline constexpr int numChannels = 2;
    inline constexpr int blockSizes[] = { 32, 64, 512, 4096 };
    inline constexpr const char* costCounter = "ns_per_ch_sample";

    // Stereo white noise at half scale, different on each channel, the same for every chain. It
    // is read as a ring, one block further on each iteration, so no chain sees a frozen input.
    class NoiseSource
    {
    public:
        NoiseSource();
        void fill (juce::AudioBuffer<float>& buffer) noexcept;

    private:
        static constexpr int length = 1 << 16;
        std::vector<float> samples[numChannels];
        int position = 0;
    };

    // Adds the per-channel-sample cost counter: seconds per channel-sample (shown in ns).
    void countChannelSamples (benchmark::State&, int blockSize);

    // Runs processBlock-like work over noise blocks for as long as the framework asks.
    template <typename Process>
    void runBlocks (benchmark::State& state, int blockSize, Process&& process)
    {
        NoiseSource noise;
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            noise.fill (buffer);
            process (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        countChannelSamples (state, blockSize);
    }

    using processor_support::setAll;
    using processor_support::setPlain;
    using processor_support::Settings;

    void registerEngineBenchmarks();
    void registerPeerBenchmarks();
    void registerScaleBenchmarks();
}
