// The vector engine's kernels as templates over the register types, one text for every
// instruction set: an open block woven from the stages of its groups (the modulator's values, the
// drive stage, the filter recursion, the output stage), the filter recursion alone (the floor),
// and the tanh and power of two over an array. May use EngineFormulas.h, EngineMaths.h,
// VectorEngineDrive.h, VectorEngineKernels.h, VectorEngineModulator.h, VectorEngineOutput.h,
// VectorEnginePacks.h and VectorEngineRecursion.h.
// VectorEngineKernels.cpp instantiates it once for each instruction set it is compiled for.
#pragma once

#include "EngineMaths.h"
#include "VectorEngineDrive.h"
#include "VectorEngineKernels.h"
#include "VectorEngineModulator.h"
#include "VectorEngineOutput.h"
#include "VectorEnginePacks.h"
#include "VectorEngineRecursion.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace engine::lanes
{
    // The block is taken in groups of eight samples. The two filters' recursions cannot be
    // reordered or vectorised across time: each step waits on the one before, so they set the
    // pace, while the lanes of the vector units sit idle. Everything else is independent from
    // sample to sample (the modulator, the drive stage, the mix and the width stage), and the
    // pipeline hands it to the processor in the shadow of that chain: while the recursion of
    // group j runs, the drive stage of groups j + 1 and j + 2 is computed in whole registers
    // between its steps, and group j - 1 is mixed, widened and written out after it. The
    // modulator's values are computed ahead in batches of groups, between two groups: woven in
    // as well, their long chains of operations (the power of two of the filter coefficients)
    // left the processor waiting as long as computed apart.
    //
    // One open block on its way through the pipeline, for the filters that run and the drive
    // type (anyDriveType where each group picks its curve): the order in which the stages take the
    // groups, and where each group's values are kept while it is in flight.
    template <typename Register, typename Quad, bool highPassOn, bool lowPassOn, int driveType>
    class OpenBlockRun
    {
        using Values = ModulatorValues<Register>;
        using Modulated = typename Values::Modulated;
        using Prepared = PreparedGroup<Register>;
        using Drive = DriveStage<Register, driveType>;
        using HalfShaped = typename Drive::HalfShaped;
        using Filters = FilterRecursion<Quad, highPassOn, lowPassOn>;
        using Output = OutputStage<Register>;

        static constexpr bool both = highPassOn && lowPassOn;
        static constexpr int preparedRingSize = 4; // groups whose prepared values are kept
        static constexpr int wetRingPairs = 16; // two groups of wet samples, left and right interleaved

        // Where the groups in flight keep their values, each ring a slot per group.
        struct Rings
        {
            Modulated (&modulated)[Values::modulatedRingSize];
            Prepared (&prepared)[preparedRingSize];
            HalfShaped (&halves)[2]; // the drive stage's first half, for its second
            float (&wet)[2 * wetRingPairs];
            const FixedCoefficients& fixedCoefficients;
        };

    public:
        // Each ring is a local array of its own, and the run, which holds references to them
        // beside the block's figures, is never handed to a call: so the compiler keeps the run in
        // registers and knows that a store into one ring (or into the channels) leaves the others
        // as they were. (With the rings in one object, whose address the modulator's and the
        // drive stage's calls are given, the settings with both filters ran 5 to 9 % slower; with
        // the run captured by the wet slots' function, which the exact group may take as a call,
        // about 2 %.) The loop over the groups stays one function: with its body a function of
        // its own, inlined all the same, GCC spilled more in the drive curves, and "Warps Fold"
        // with both filters ran 5 % slower on SSE2.
        static void process (float* const channels[2], int numSamples, const BlockPlan& p, FilterMemories& m) noexcept
        {
            Modulated modulated[Values::modulatedRingSize];
            Prepared prepared[preparedRingSize];
            HalfShaped halves[2];
            alignas (32) float wet[2 * wetRingPairs];
            const FixedCoefficients fixedCoefficients (p);
            OpenBlockRun run (channels, numSamples, p, { modulated, prepared, halves, wet, fixedCoefficients });
            run.throughEveryGroup (m);
        }

    private:
        DUZOZOD_ALWAYS_INLINE OpenBlockRun (float* const blockChannels[2], int blockLength, const BlockPlan& plan,
                                            const Rings& blockRings) noexcept
            : channels (blockChannels),
              numSamples (blockLength),
              numGroups ((blockLength + groupSize - 1) / groupSize),
              p (plan),
              modulatorMoves (plan.movesHighPass || plan.movesLowPass || plan.movesDrive || plan.movesWidth),
              coefficientsMove (plan.movesHighPass || plan.movesLowPass),
              rings (blockRings)
        {
        }

        DUZOZOD_ALWAYS_INLINE void throughEveryGroup (FilterMemories& m) noexcept
        {
            const Quad dampings = Filters::dampingsOf (p);
            typename Filters::State s;
            Filters::load (s, m);

            Values::fillUnmoved (rings.modulated, numGroups, p);
            modulateFrom (0);
            // The drive stage's first half two groups ahead, its second half one group ahead: each
            // half has the steps of a whole group to finish in.
            shapeFirstHalfOf (0);
            shapeFirstHalfOf (1);
            shapeSecondHalfOf (0);

            for (int group = 0; group < numGroups; ++group)
            {
                // The next batch halfway through this one: no group whose values are still in use
                // (from the group before this one to two groups ahead) shares a slot with it.
                if (group % Values::modulatedBatch == Values::modulatedBatch / 2)
                    modulateFrom (group + Values::modulatedBatch / 2);
                // The runaway guard needs the dry samples only where some of them are silent.
                const Prepared& e = slotOf (rings.prepared, group);
                alignas (32) float dryLanes[2 * groupSize];
                if (e.silent)
                    e.dry.store (dryLanes);

                // The drive stage's halves ahead: between the steps where both filters run (the
                // settings that matter for speed), before them otherwise, where the compiled loop
                // stays small.
                auto shapeAhead = [&] (auto step) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                    constexpr int k = decltype (step)::value;
                    if constexpr (k == 2)
                        shapeSecondHalfOf (group + 1);
                    if constexpr (k == 5)
                        shapeFirstHalfOf (group + 2);
                };
                if constexpr (!both)
                    everyStep (shapeAhead);

                Filters::recurseGroup (s, m, e.pairs, coefficientsOf (group), groupLength (group),
                                       e.silent ? dryLanes : nullptr, group * groupSize, dampings, p,
                                       [&wet = rings.wet] (int t) { return wetSlotIn (wet, t); }, // not the run: see process
                                       [&] (auto step) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                                           if constexpr (both)
                                               shapeAhead (step);
                                       });

                if (group > 0)
                    finishGroup (group - 1);
            }

            const int last = numSamples - 1;
            Filters::catchUpLowPass (s, m, coefficientsOf (numGroups - 1).lowPass[2 * (last % groupSize)], p.lpDamping,
                                     wetSlot (last));
            finishGroup (numGroups - 1);
            Filters::store (s, m);
        }

        //==============================================================================
        DUZOZOD_ALWAYS_INLINE int groupLength (int group) const noexcept
        {
            return std::min (groupSize, numSamples - group * groupSize);
        }

        template <typename Entry, std::size_t size>
        static Entry& slotOf (Entry (&ring)[size], int group) noexcept
        {
            return ring[group & (int) (size - 1)];
        }

        // The pair that a step stores its output in, among the wet ring's samples.
        static float* wetSlotIn (float* ring, int sampleIndex) noexcept
        {
            return ring + 2 * (sampleIndex & (wetRingPairs - 1));
        }

        DUZOZOD_ALWAYS_INLINE float* wetSlot (int sampleIndex) const noexcept
        {
            return wetSlotIn (rings.wet, sampleIndex);
        }

        DUZOZOD_ALWAYS_INLINE void modulateFrom (int first) noexcept
        {
            if (modulatorMoves && first < numGroups)
                Values::modulateBatch (rings.modulated, first, std::min (first + Values::modulatedBatch, numGroups), p);
        }

        DUZOZOD_ALWAYS_INLINE void shapeFirstHalfOf (int group) noexcept
        {
            if (group >= numGroups)
                return;
            HalfShaped& half = rings.halves[group & 1];
            Prepared& e = slotOf (rings.prepared, group);
            const Modulated& modulated = slotOf (rings.modulated, group);
            const float* const left = channels[0] + group * groupSize;
            const float* const right = channels[1] + group * groupSize;
            if constexpr (both)
                Drive::shapeFirstHalf (half, e, modulated, left, right, groupLength (group), p);
            else
                Drive::shapeFirstHalfOnce (half, e, modulated, left, right, groupLength (group), p);
        }

        DUZOZOD_ALWAYS_INLINE void shapeSecondHalfOf (int group) noexcept
        {
            if (group >= numGroups)
                return;
            Prepared& e = slotOf (rings.prepared, group);
            const HalfShaped& half = rings.halves[group & 1];
            const Modulated& modulated = slotOf (rings.modulated, group);
            if constexpr (both)
                Drive::shapeSecondHalf (e, half, modulated, p);
            else
                Drive::shapeSecondHalfOnce (e, half, modulated, p);
        }

        DUZOZOD_ALWAYS_INLINE GroupCoefficients coefficientsOf (int group) noexcept
        {
            if (!coefficientsMove)
                return rings.fixedCoefficients.ofEveryGroup();
            const Modulated& e = slotOf (rings.modulated, group);
            const float* before = group > 0 ? slotOf (rings.modulated, group - 1).lowPassPairs + 2 * (groupSize - 1)
                                            : e.lowPassPairs;
            return { e.highPassPairs, e.lowPassPairs, before };
        }

        DUZOZOD_ALWAYS_INLINE void finishGroup (int group) noexcept
        {
            (both ? Output::mixAndWiden : Output::mixAndWidenOnce) (
                slotOf (rings.prepared, group).dry, slotOf (rings.modulated, group).width, wetSlot (group * groupSize),
                channels[0] + group * groupSize, channels[1] + group * groupSize, groupLength (group), p);
        }

        //==============================================================================
        float* const* const channels;
        const int numSamples, numGroups;
        const BlockPlan& p;
        const bool modulatorMoves, coefficientsMove;
        const Rings rings;
    };

    //==============================================================================
    // The kernels of one instruction set, on its registers, with the recursion's four lanes in Quad.
    template <typename Register, typename Quad>
    struct Kernels
    {
        template <bool highPassOn, bool lowPassOn, int driveType = anyDriveType>
        using Run = OpenBlockRun<Register, Quad, highPassOn, lowPassOn, driveType>;

        // "Braids Overdrive" with both filters active has a loop of its own, in which the tanh's
        // halves fall between the steps; the other curves are short, and are chosen per group.
        static void processOpenBlock (float* const channels[2], int numSamples, const BlockPlan& p, FilterMemories& m) noexcept
        {
            if (p.highPassOn && p.lowPassOn)
                (p.type == braidsOverdrive ? Run<true, true, braidsOverdrive>::process
                                           : Run<true, true>::process) (channels, numSamples, p, m);
            else if (p.highPassOn)
                Run<true, false>::process (channels, numSamples, p, m);
            else if (p.lowPassOn)
                Run<false, true>::process (channels, numSamples, p, m);
            else
                Run<false, false>::process (channels, numSamples, p, m);
        }

        // The floor: both filters with fixed coefficients, the same steps and nothing else.
        static void filtersAlone (const float* inputPairs, float* outputPairs, int numSamples, const BlockPlan& p,
                                  FilterMemories& m) noexcept
        {
            using Filters = FilterRecursion<Quad, true, true>;
            const FixedCoefficients fixed (p);
            const GroupCoefficients coefficients = fixed.ofEveryGroup();
            const Quad dampings = Filters::dampingsOf (p);

            typename Filters::State s;
            Filters::load (s, m);
            for (int start = 0; start < numSamples; start += groupSize)
                Filters::recurseGroup (
                    s, m, inputPairs + 2 * start, coefficients, std::min (groupSize, numSamples - start), nullptr, start,
                    dampings, p, [outputPairs] (int t) { return outputPairs + 2 * std::max (t, 0); }, [] (auto) {});
            Filters::catchUpLowPass (s, m, p.lpCoefficient, p.lpDamping, outputPairs + 2 * (numSamples - 1));
            Filters::store (s, m);
        }

        //==============================================================================
        // A function of lane packs applied to an array, a pack at a time.
        template <typename Lanes, typename Function>
        static void eachInPacks (const float* input, float* output, int length, Function function) noexcept
        {
            for (int start = 0; start < length; start += Lanes::width)
            {
                alignas (32) float lanes[Lanes::width] {};
                const int count = std::min (Lanes::width, length - start);
                std::copy (input + start, input + start + count, lanes);
                function (Lanes::load (lanes)).store (lanes);
                std::copy (lanes, lanes + count, output + start);
            }
        }

        static void tanhOfEach (const float* input, float* output, int length) noexcept
        {
            using Stereo = StereoPack<Register>;
            eachInPacks<Stereo> (input, output, length, [] (const Stereo& y) { return tanhOf (y); });
        }

        static void exp2OfEach (const float* input, float* output, int length) noexcept
        {
            using Group = GroupPack<Register>;
            eachInPacks<Group> (input, output, length, [] (const Group& t) { return exp2Of (t); });
        }

        static const KernelTable& table() noexcept
        {
            static constexpr KernelTable kernels { processOpenBlock, filtersAlone, tanhOfEach, exp2OfEach };
            return kernels;
        }
    };

    // The kernels of an instruction set: its own registers, and for the recursion four lanes of
    // 128 bits (SSE4.2 where the registers are wider, on a processor with AVX2); one-lane
    // registers in the portable code.
    template <class Arch>
    struct KernelsOf
    {
        using Quad = std::conditional_t<(Floats<Arch>::size > 4), Floats<xsimd::sse4_2>, Floats<Arch>>;
        using Type = Kernels<Floats<Arch>, Quad>;
    };

    template <>
    struct KernelsOf<PlainCpp>
    {
        using Type = Kernels<Floats1, PortableQuad>;
    };
}
