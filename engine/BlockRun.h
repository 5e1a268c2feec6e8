// What every block goes through, whichever engine computes its open part (the block settings
// derived from the raw parameter values, the closed test, the open block, the modulator's phase),
// in standard C++ with EngineFormulas.h and Stages.h only.
#pragma once

#include "EngineFormulas.h"
#include "Stages.h"

#include <algorithm>
#include <cmath>

namespace engine
{
    // The rate the engine runs at until a host gives one, and in place of a rate it cannot run
    // at (zero, negative, NaN or infinite), which would leave the engine's state non-finite.
    constexpr double fallbackSampleRate = 44100.0;

    // How long the output rings on after the input falls silent: what hosts keep processing for.
    constexpr double tailSeconds = 0.25;

    inline double usableSampleRate (double hostRate) noexcept
    {
        return hostRate > 0.0 && std::isfinite (hostRate) ? hostRate : fallbackSampleRate;
    }

    // The block's settings from the raw values. The values that come from the engine's maths
    // (EngineMaths.h) are asked of the engine, which may remember them from block to block.
    template <typename BlockValueSource>
    BlockSettings blockSettingsOf (const RawValues& raw, float sampleRate, float startPhase,
                                   BlockValueSource& values) noexcept
    {
        BlockSettings b {};

        b.hpFreq = raw.hpFreq;
        b.lpFreq = raw.lpFreq;
        b.hpRes = raw.hpRes;
        b.lpRes = raw.lpRes;
        b.drive = raw.drive;
        b.mix = raw.mix;
        b.wide = raw.wide;
        b.motion = raw.motion;
        b.type = roundChoiceIndex (raw.type);
        b.target = roundChoiceIndex (raw.resonator);
        b.gain = values.blockValue (
            BlockValue::gain, raw.gain, [] (float db, float) noexcept { return maths::exp10 (db / 20.0f); },
            sampleRate);

        b.highPassOn = b.hpFreq > highPassOnAbove;
        b.lowPassOn = b.lpFreq < lowPassOnBelow;
        b.closed = b.lpFreq <= closedAtLowPassOrBelow || b.hpFreq >= closedAtHighPassOrAbove;
        b.hpCoefficient = b.highPassOn ? values.blockValue (BlockValue::hpCoefficient, b.hpFreq, filterCoefficient, sampleRate) : 0.0f;
        b.lpCoefficient = b.lowPassOn ? values.blockValue (BlockValue::lpCoefficient, b.lpFreq, filterCoefficient, sampleRate) : 0.0f;
        b.hpDamping = filterDamping (b.hpRes);
        b.lpDamping = filterDamping (b.lpRes);

        b.depth = std::abs (b.motion);
        b.polarity = b.motion < 0.0f ? -1.0f : 1.0f;
        b.modulatorOn = b.depth > modulatorActiveAbove;
        b.increment = values.blockValue (
            BlockValue::increment, raw.time,
            [] (float time, float rate) noexcept {
                const float hz = mapFrequency (normaliseRange (time, -1.0f, 1.0f), slowestRateHz, fastestRateHz);
                return hz * twoPi / rate;
            },
            sampleRate);
        b.startPhase = startPhase;
        return b;
    }

    // A closed block is silent, whatever the mix, and clears every filter memory.
    inline void closeBlock (float* const channels[2], int numSamples, FilterMemories& memories) noexcept
    {
        for (int channel = 0; channel < 2; ++channel)
            std::fill (channels[channel], channels[channel] + numSamples, 0.0f);
        memories = {};
    }

    // One block of two channels in place: the closed test, then the open block through the given
    // engine; the modulator's phase advances after either. A closed block skips the width stage,
    // which maps a silent pair (+0, +0) to (+0, +0) at every width, a non-finite one included.
    template <typename OpenBlockEngine>
    void runBlock (OpenBlockEngine& signalEngine, float* const channels[2], int numSamples, const RawValues& raw,
                   float sampleRate, float& lfoPhase, FilterMemories& memories) noexcept
    {
        const auto block = blockSettingsOf (raw, sampleRate, lfoPhase, signalEngine);

        if (block.closed)
            closeBlock (channels, numSamples, memories);
        else
            signalEngine.processOpenBlock (channels, numSamples, block, memories);

        if (block.modulatorOn)
            lfoPhase = wrapPhase ((float) numSamples * block.increment + lfoPhase);
    }
}
