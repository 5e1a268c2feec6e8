/*
 * Fills benchmark blocks from a fixed stereo noise table and attaches the per-channel-sample cost
 * counter.
 */
#include "BenchCommon.h"

namespace bench
{
    NoiseSource::NoiseSource()
    {
        constexpr float level = 0.5f;
        // Fixed seed: every NoiseSource holds the same noise.
        juce::Random random (20261217);

        for (auto& channel : samples)
        {
            channel.resize ((size_t) length);
            for (auto& s : channel)
                s = (random.nextFloat() * 2.0f - 1.0f) * level;
        }
    }

    void NoiseSource::fill (juce::AudioBuffer<float>& buffer) noexcept
    {
        const int n = buffer.getNumSamples();
        // Wraps when a block would overrun the 65536-sample table; at block 4096 that happens
        // after 16 blocks.
        if (position + n > length)
            position = 0;

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (c), samples[c].data() + position, n);

        position += n;
    }

    void countChannelSamples (benchmark::State& state, int blockSize)
    {
        // The value per iteration, e.g. 1024 channel-samples at block 512, is scaled by iterations
        // over time and then inverted.
        state.counters[costCounter] = benchmark::Counter ((double) blockSize * numChannels,
                                                          benchmark::Counter::kIsIterationInvariantRate
                                                              | benchmark::Counter::kInvert);
    }
}
