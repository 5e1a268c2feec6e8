// The vector engine that processBlock runs (the block's plan, the memo of block values, the choice
// of kernels for this processor), in standard C++ with EngineFormulas.h and VectorEngineKernels.h.
#pragma once

#include "EngineFormulas.h"
#include "VectorEngineKernels.h"

#include <cstdint>

namespace engine
{
    // Computes exactly what the per-sample chain computes, sample for sample, but arranges the
    // work differently: the filter recursion, which cannot be reordered, sets the pace, and
    // everything that does not depend on the filter memories (the modulator's values, the drive
    // stage, the mix and the width stage) runs in whole vector registers in its shadow
    // (VectorEnginePipeline.h tells how).
    class VectorEngine
    {
    public:
        // The variants of the vector code: for the widest instruction set that this processor has
        // among those built in (AVX2 with FMA on x86-64, NEON on ARM64), for the platform's
        // baseline (SSE2 on x86-64, NEON on ARM64), and in plain C++ (what other platforms run).
        enum class InstructionSet
        {
            widestAvailable,
            baseline,
            portable
        };

        // Picks the kernels; the processor creates its engine once, when it is built.
        VectorEngine() noexcept;

        // The variant that engines constructed from now on use (the widest available by default);
        // the tests and the benchmark choose the others to exercise and measure them on any machine.
        static void useInstructionSet (InstructionSet) noexcept;

        // A block value that the engine's maths computes from one parameter: recomputed only when
        // that parameter's raw value has changed (bit for bit) since the block that last computed
        // it, which spares small blocks most of their fixed cost.
        float blockValue (BlockValue, float rawValue, BlockValueFormula, float sampleRate) noexcept;

        // Forgets every remembered value: the sample rate enters some of them.
        void forgetBlockValues() noexcept;

        // The whole of an open block, width stage included, in place on both channels, with both
        // channels' filter memories.
        void processOpenBlock (float* const channels[2], int numSamples, const BlockSettings&, FilterMemories&) noexcept;

        // The floor under the engine's cost: both filters of both channels with the engine's own
        // filter steps and nothing else, over interleaved pairs (left, right) of a signal taken as
        // shaped and limited already, with the block's coefficients and dampings, writing the
        // low-pass output as pairs. For measuring: every setting with both filters active waits on
        // this recursion, sample after sample.
        static void filtersAlone (InstructionSet, const float* inputPairs, float* outputPairs, int numSamples,
                                  const BlockSettings&, FilterMemories&) noexcept;

        // The engine's tanh and power of two (EngineMaths.h) over an array, as the given variant of
        // the vector code computes them in a block (the fast form, and the exact one where the fast
        // one is not sure of its rounding): for checking them against correctly rounded results.
        static void tanhOfEach (InstructionSet, const float* input, float* output, int length) noexcept;
        static void exp2OfEach (InstructionSet, const float* input, float* output, int length) noexcept;

    private:
        static const KernelTable& kernelsFor (InstructionSet) noexcept;

        // A remembered value with the raw parameter value it came from.
        struct Memo
        {
            std::uint32_t keyBits = 0;
            float value = 0.0f;
            bool valid = false;
        };

        static float remember (Memo&, float key, BlockValueFormula, float sampleRate) noexcept;
        BlockPlan planOf (const BlockSettings&) noexcept;

        Memo memos[numBlockValues];
        Memo braidsNormaliserMemo;

        const KernelTable& kernels;
    };
}
