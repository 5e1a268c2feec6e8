// The per-sample engine's code, which may use EngineFormulas.h, Stages.h and the standard library.
#include "ReferenceEngine.h"

#include "Stages.h"

#include <cmath>

namespace engine
{
    namespace
    {
        // Lanes of FilterMemories: lanes 0 and 1 hold the left and right high-pass memories, lanes
        // 2 and 3 the low-pass ones, so the right channel uses lanes 1 and 3.
        constexpr int lowPassLane = 2; // a channel's low-pass memories follow both high-pass ones
    }

    float ReferenceEngine::blockValue (BlockValue, float rawValue, BlockValueFormula formula, float sampleRate) const noexcept
    {
        // Runs the formula on every call and remembers nothing, so the oracle's block values never
        // depend on a memo.
        return formula (rawValue, sampleRate);
    }

    void ReferenceEngine::processOpenBlock (float* const channels[2], int numSamples, const BlockSettings& b,
                                            FilterMemories& memories) const noexcept
    {
        // Each channel runs to its end before the next; the channels share no filter lane, so the
        // order changes nothing, and the width stage waits until both are done.
        for (int channel = 0; channel < 2; ++channel)
        {
            float* samples = channels[channel];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = processSample (samples[i], b, modulatedValuesAt (b, i), memories, channel);
        }

        if (b.widthStageRuns())
            applyWidth (channels[0], channels[1], numSamples, b);
    }

    ReferenceEngine::ModulatedValues ReferenceEngine::modulatedValuesAt (const BlockSettings& b, int sampleIndex) noexcept
    {
        // With the modulator off, every sample uses the block's own drive and coefficients, and
        // the triangle reads 0.
        ModulatedValues v { b.drive, b.hpCoefficient, b.lpCoefficient, 0.0f };

        if (!b.modulatorOn)
            return v;

        // The value depends only on the block and the sample index, so both channels and the width
        // stage, which each recompute it, see the same one.
        v.lfo = modulatorValue (sampleIndex, b.increment, b.startPhase, b.polarity, b.depth);
        const float factor = modulationFactor (v.lfo);

        if (b.movesHighPass())
            v.hpCoefficient = modulatedHighPassCoefficient (b.hpCoefficient, factor);
        if (b.movesLowPass())
            v.lpCoefficient = modulatedLowPassCoefficient (b.lpCoefficient, factor);
        if (b.modulates (targetDrive))
            v.drive = modulatedDrive (v.lfo, b.drive);

        return v;
    }

    float ReferenceEngine::processSample (float x, const BlockSettings& b, const ModulatedValues& v,
                                          FilterMemories& m, int channel) noexcept
    {
        // The limited input is the dry signal both for the runaway check and for the mix.
        const float dry = limitSample (x);
        float s = shapeSample (b.gain * dry, v.drive, b.type);

        const int hp = channel, lp = lowPassLane + channel;
        if (b.highPassOn)
            s = filterSample (m.low[hp], m.band[hp], s, v.hpCoefficient, b.hpRes, true);
        if (b.lowPassOn)
            s = filterSample (m.low[lp], m.band[lp], s, v.lpCoefficient, b.lpRes, false);

        float wet = limitSample (s);

        // A silent input cannot legitimately produce a loud output: the filters are ringing on
        // their own (or the shaper's offset is leaking), so their memories are cleared.
        if (std::abs (dry) < runawayDryBelow && std::abs (wet) > runawayWetAbove)
        {
            m.low[hp] = m.band[hp] = m.low[lp] = m.band[lp] = 0.0f;
            wet = 0.0f;
        }

        // Mix 1 gives the wet sample and 0 the dry one; with wet 0.8, dry 0.2 and mix 0.5 the
        // result is 0.6 × 0.5 + 0.2 = 0.5.
        return limitSample ((wet - dry) * b.mix + dry);
    }

    void ReferenceEngine::applyWidth (float* left, float* right, int numSamples, const BlockSettings& b) noexcept
    {
        const bool modulated = b.modulates (targetWidth);

        // A modulated width recomputes the modulator's values for each pair; otherwise every pair
        // gets the block's width.
        for (int i = 0; i < numSamples; ++i)
            widenPair (left[i], right[i], modulated ? modulatedWidth (modulatedValuesAt (b, i).lfo, b.wide) : b.wide);
    }
}
