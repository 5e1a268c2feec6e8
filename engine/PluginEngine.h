// The signal engine with what it keeps from block to block (sample rate, modulator phase, filter
// memories), run over a host's buffers of any length, as the plug-ins that do without the
// framework (lv2/, clap/) run it. Standard C++ with BlockRun.h, FlushDenormals.h, ParameterTable.h
// and VectorEngine.h only.
#pragma once

#include "BlockRun.h"
#include "FlushDenormals.h"
#include "ParameterTable.h"
#include "VectorEngine.h"

#include <algorithm>
#include <cstdint>

namespace engine
{
    class PluginEngine
    {
    public:
        explicit PluginEngine (double hostSampleRate) noexcept
            : sampleRate ((float) usableSampleRate (hostSampleRate))
        {
        }

        // A fresh start of the signal, as the processor's prepareToPlay makes one.
        void restart() noexcept
        {
            signalEngine.forgetBlockValues();
            lfoPhase = 0.0f;
            memories = {};
        }

        // One block of the host's, in place on both channels, with the values read for it.
        void process (float* const channels[2], std::uint32_t numSamples, const ParameterValues& values) noexcept
        {
            const FlushDenormals flushDenormals;
            const auto raw = rawValuesOf (values);
            for (std::uint32_t done = 0; done < numSamples; done += longestRun)
            {
                const auto piece = std::min (longestRun, numSamples - done);
                float* const pieceChannels[2] = { channels[0] + done, channels[1] + done };
                runBlock (signalEngine, pieceChannels, (int) piece, raw, sampleRate, lfoPhase, memories);
            }
        }

    private:
        // The modulator takes each sample's phase from the sample's index in the block as a
        // float, exact up to 2^24; longer runs than this go to the engine in pieces. Hosts' blocks
        // stay far below it, and no buffer depends on it: the engine works in place on the
        // host's output buffers, so the plug-in needs no block length from the host.
        static constexpr std::uint32_t longestRun = 1u << 16;

        const float sampleRate;
        VectorEngine signalEngine;
        float lfoPhase = 0.0f;
        FilterMemories memories {};
    };
}
