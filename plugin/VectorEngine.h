// The vector engine that processBlock runs, owning its scratch arrays, its kernel table and its
// memo of block values, which may use EngineFormulas.h and the processor's filter memory record
// but nothing else of the processor.
#pragma once

#include "EngineFormulas.h"
#include "PluginProcessor.h"

#include <cstdint>

namespace engine
{
    // Computes exactly what the per-sample chain computes, sample for sample, but arranges the
    // work differently: the block is taken in chunks; per chunk, everything that does not depend on
    // the filter memories (the modulator's values, shared by both channels and the width stage,
    // and the memoryless drive stage) runs over the whole chunk in loops the compiler turns into
    // vector code; then the two channels' filter recursions run interleaved, so that the processor
    // overlaps their independent dependency chains; the width stage follows per chunk.
    class VectorEngine
    {
    public:
        using SvfState = DuzozodFiltersAudioProcessor::SvfState;

        // Picks the kernels for this CPU; the processor creates its engine once, when it is built.
        VectorEngine() noexcept;

        // Whether engines constructed from now on may use the kernels compiled for wider
        // instruction sets than the baseline, when the CPU has them.
        static void allowWideInstructionSets (bool allowed) noexcept;

        // The vector code's variants: compiled for the widest instruction set that this CPU has
        // among those built in (AVX2 on x86-64), or for the platform's baseline (SSE2 on x86-64).
        enum class InstructionSet
        {
            widestAvailable,
            baseline
        };

        // The floor under the engine's cost: both filters of both channels with the engine's own
        // filter step and nothing else, in place over a signal taken as shaped and limited
        // already, with the block's coefficients and dampings. For measuring: every setting with
        // both filters active waits on this recursion, sample after sample.
        static void filtersAlone (InstructionSet, float* const channels[2], int numSamples, const BlockSettings&,
                                  SvfState (&highPass)[2], SvfState (&lowPass)[2]) noexcept;

        // The drive curve's own tanh (BlockMaths.h) over an array, in the given variant of the
        // vector code: for checking it against the C library's tanhf.
        static void tanhOfEach (InstructionSet, const float* input, float* output, int length) noexcept;

        // A block value that the maths library computes from one parameter: recomputed only when
        // that parameter's raw value has changed (bit for bit) since the block that last computed
        // it, which spares small blocks most of their fixed cost.
        float blockValue (BlockValue, float rawValue, BlockValueFormula, float sampleRate) noexcept;

        // Forgets every remembered value: the sample rate enters some of them.
        void forgetBlockValues() noexcept;

        // The whole of an open block, width stage included, in place on both channels, with both
        // channels' filter memories.
        void processOpenBlock (float* const channels[2], int numSamples, const BlockSettings&,
                               SvfState (&highPass)[2], SvfState (&lowPass)[2]) noexcept;

        // The block is worked through in chunks of at most this many samples, so the scratch
        // arrays have a fixed size and any block size runs without allocating.
        static constexpr int maxChunkSize = 256;

    private:
        struct ChunkKernels;
        struct ChunkPlan;

        static const ChunkKernels& chooseKernels() noexcept;
        static const ChunkKernels& kernelsFor (InstructionSet) noexcept;

        void processChunk (float* const out[2], int start, int length, const BlockSettings&, const ChunkPlan&) noexcept;
        void fillModulatedValues (int start, int length, const BlockSettings&) noexcept;

        // A remembered value with the raw parameter value it came from.
        struct Memo
        {
            std::uint32_t keyBits = 0;
            float value = 0.0f;
            bool valid = false;
        };

        static float remember (Memo&, float key, BlockValueFormula, float sampleRate) noexcept;

        Memo memos[numBlockValues];
        Memo braidsNormaliserMemo;

        // Per-chunk working arrays: the modulated values per sample index (shared by both channels
        // and the width stage) and each channel's limited input and shaped signal.
        struct Scratch
        {
            alignas (32) float lfo[maxChunkSize];
            alignas (32) float factor[maxChunkSize];
            alignas (32) float drive[maxChunkSize];
            alignas (32) float braidsNormaliser[maxChunkSize];
            alignas (32) float hpCoefficient[maxChunkSize];
            alignas (32) float lpCoefficient[maxChunkSize];
            alignas (32) float width[maxChunkSize];
            alignas (32) float dry[2][maxChunkSize];
            alignas (32) float shaped[2][maxChunkSize];
        };
        Scratch scratch;

        // The vectorisable passes, compiled for the baseline instruction set and, where the CPU has
        // them, wider ones.
        const ChunkKernels& kernels;
    };
}
