// What the vector engine hands its kernels and what each kernel file gives back (the block's plan,
// the filter memories in the recursion's lane order, and the table of entry points for one
// instruction set), in plain C++ with EngineFormulas.h only, so that the kernel files need nothing
// of the framework.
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

        // The drive curve's tanh over an array.
        void (*tanhOfEach) (const float* input, float* output, int length) noexcept;

        // The modulation factor for each modulator value of an array, where the fast power is
        // sure of its rounding, and NaN where the engine asks the library instead.
        void (*settledFactorOfEach) (const float* lfo, float* factor, int length) noexcept;
    };

    // One table per kernel file; the wider ones exist on x86-64 with GCC or Clang only.
    namespace portable
    {
        const KernelTable& kernelTable() noexcept;
    }
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define DUZOZOD_HAS_X86_KERNELS 1
    namespace sse2
    {
        const KernelTable& kernelTable() noexcept;
    }
    namespace avx2
    {
        const KernelTable& kernelTable() noexcept;
    }
#else
#define DUZOZOD_HAS_X86_KERNELS 0
#endif
}
