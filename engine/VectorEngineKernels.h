// What the vector engine hands its kernels and what the kernels' code compiled for one instruction
// set gives back (the block's plan and the table of entry points), in plain C++ with
// EngineFormulas.h only.
#pragma once

#include "EngineFormulas.h"

namespace engine
{
    // Everything one open block needs, worked out once before its first sample.
    struct BlockPlan
    {
        DriveType type; // "Clean" where a fixed drive bypasses the curve
        float gain;
        float drive; // the limited drive, when the modulator does not move it
        float braidsNormaliser; // tanh of the gain of "Braids Overdrive" at that drive
        float mix;
        bool highPassOn, lowPassOn;
        float hpCoefficient, lpCoefficient, hpDamping, lpDamping;
        bool widthStage;

        bool modulatorOn, movesHighPass, movesLowPass, movesDrive, movesWidth;
        float increment, startPhase, polarity, depth;
        float driveParameter, wideParameter; // the raw values that the modulator moves and the width stage uses
    };

    // The entry points of the vector engine's code compiled for one instruction set.
    struct KernelTable
    {
        // The open block in place on both channels, width stage included.
        void (*processOpenBlock) (float* const channels[2], int numSamples, const BlockPlan&, FilterMemories&) noexcept;

        // Both filters alone over interleaved pairs (left, right) taken as limited already,
        // writing the low-pass output as pairs: the floor under the engine's cost.
        void (*filtersAlone) (const float* inputPairs, float* outputPairs, int numSamples, const BlockPlan&,
                              FilterMemories&) noexcept;

        // The drive curve's tanh and the modulation factor's power of two over an array.
        void (*tanhOfEach) (const float* input, float* output, int length) noexcept;
        void (*exp2OfEach) (const float* input, float* output, int length) noexcept;
    };

    // The plain C++ code, one lane to a "register", as an instruction set of its own.
    struct PlainCpp
    {
    };

    // The table of the code compiled for an instruction set: for xsimd's architecture tags
    // (xsimd::sse2, xsimd::fma3<xsimd::avx2>, xsimd::neon64) and PlainCpp. VectorEngineKernels.cpp,
    // compiled once for each set this processor family has, defines it.
    template <class Arch>
    const KernelTable& kernelTableFor() noexcept;
}
