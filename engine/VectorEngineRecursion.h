// The filter recursion of one group of samples on the four lanes of one register (its state, its
// fast and exact steps, the fall-back from one to the other and the low-pass step that a skewed
// recursion owes), as a template over that register type. May use EngineFormulas.h,
// VectorEngineKernels.h and VectorEnginePacks.h.
#pragma once

#include "EngineFormulas.h"
#include "VectorEngineKernels.h"
#include "VectorEnginePacks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <utility>

namespace engine::lanes
{
    template <typename Work, int... k>
    DUZOZOD_ALWAYS_INLINE void eachStep (Work& work, std::integer_sequence<int, k...>) noexcept
    {
        (work (std::integral_constant<int, k>()), ...);
    }

    // work (k) for each step k of a whole group, k a compile-time constant (std::integral_constant).
    template <typename Work>
    DUZOZOD_ALWAYS_INLINE void everyStep (Work&& work) noexcept
    {
        eachStep (work, std::make_integer_sequence<int, groupSize>());
    }

    // Where a group's coefficients are: for each sample, the pair of lanes it fills.
    struct GroupCoefficients
    {
        const float* highPass;
        const float* lowPass;
        const float* lowPassBefore; // the sample before the group's first
    };

    // The block's own coefficients for every sample of a group, where the modulator moves neither.
    struct FixedCoefficients
    {
        alignas (32) float highPass[2 * groupSize];
        alignas (32) float lowPass[2 * groupSize];

        explicit FixedCoefficients (const BlockPlan& p) noexcept
        {
            std::fill (std::begin (highPass), std::end (highPass), p.hpCoefficient);
            std::fill (std::begin (lowPass), std::end (lowPass), p.lpCoefficient);
        }

        GroupCoefficients ofEveryGroup() const noexcept { return { highPass, lowPass, lowPass }; }
    };

    // The recursion runs both filters of both channels in the four lanes of one register: the
    // high-pass filter of the left and right channel at sample t and, beside them, the low-pass
    // filter at sample t - 1, fed with the high-pass output of the step before. So one step of
    // four lanes does the work of both filters, each lane doing exactly what the per-sample chain
    // does. A block begins and ends with the two filters at the same sample (a first step whose
    // low-pass lanes keep their memories, and a last low-pass step on its own). With one filter
    // active, that filter's left and right take two lanes and the other two idle.
    //
    // Fast and exact steps. The fast step leaves out the memories' clamp to [-2, 2] and the
    // non-finite checks: every operand is finite and bounded (inputs limited, coefficients in
    // [0, 0.72], dampings in [0.05, 1.95], memories within [-2, 2]), so no sum or product can
    // overflow, and within the limits the clamps change nothing. It keeps the union of the bit
    // patterns of every memory value it computes: the exponent's top bit is set there exactly
    // where some value reached 2 in magnitude, one operation a step instead of a magnitude and a
    // maximum. A group in which some memory reached 2 (a loud, strongly resonant signal; exactly 2,
    // which the clamp would keep, costs only the slower way) is done again from its start with the
    // exact step, as is a group in which some input sample is silent enough for the runaway guard
    // to look at it. The exact step is the per-sample chain's own, so the results are the same
    // either way.
    //
    // A step reads its input from interleaved pairs (left, right) and writes the wet pair of block
    // sample t where outputOf (t) points.
    template <typename Quad, bool highPassOn, bool lowPassOn>
    struct FilterRecursion
    {
        static constexpr bool both = highPassOn && lowPassOn;
        static constexpr int firstLane = highPassOn ? 0 : 2; // of FilterMemories
        static constexpr int activeLanes = both ? 4 : 2;

        // The lanes: high-pass left, right, low-pass left, right (with one filter active, that
        // filter's left and right and two idle lanes).
        struct State
        {
            Quad low, band;
            Quad limitedHighPass; // low lanes: the last high-pass output, limited, that the low-pass lanes take next
            bool skewed; // the low-pass lanes are one sample behind
        };

        static void load (State& s, const FilterMemories& m) noexcept
        {
            const float low[4] { m.low[firstLane], m.low[firstLane + 1], both ? m.low[2] : 0.0f, both ? m.low[3] : 0.0f };
            const float band[4] { m.band[firstLane], m.band[firstLane + 1], both ? m.band[2] : 0.0f, both ? m.band[3] : 0.0f };
            s.low = fromArray<Quad> (low);
            s.band = fromArray<Quad> (band);
            s.limitedHighPass = Quad (0.0f);
            s.skewed = false;
        }

        static void store (const State& s, FilterMemories& m) noexcept
        {
            float low[4], band[4];
            toArray (s.low, low);
            toArray (s.band, band);
            for (int i = 0; i < activeLanes; ++i)
            {
                m.low[firstLane + i] = low[i];
                m.band[firstLane + i] = band[i];
            }
        }

        // Each active filter's damping in its lanes.
        static Quad dampingsOf (const BlockPlan& p) noexcept
        {
            const float lowLanes = highPassOn ? p.hpDamping : p.lpDamping;
            const float highLanes = both ? p.lpDamping : 0.0f;
            const float lanes[4] { lowLanes, lowLanes, highLanes, highLanes };
            return fromArray<Quad> (lanes);
        }

        //==============================================================================
        // One fast step at step k of a group. With both filters it takes the group's sample k in
        // the high-pass lanes and the pending high-pass output in the low-pass lanes, and writes the
        // low-pass output of the sample before; the group's first step after an exact group or at
        // the start of the block keeps the low-pass memories as they are.
        static DUZOZOD_ALWAYS_INLINE void fastStep (State& s, Quad& reached, int k, const float* pairs,
                                                    const GroupCoefficients& c, Quad dampings, float* output) noexcept
        {
            const Quad input = loadLowPair<Quad> (pairs + 2 * k);
            const Quad x = both ? joinLowHalves (input, s.limitedHighPass) : input;
            const Quad own = loadLowPair<Quad> ((highPassOn ? c.highPass : c.lowPass) + 2 * k);
            const Quad g = both ? joinLowHalves (own, loadLowPair<Quad> (k == 0 ? c.lowPassBefore : c.lowPass + 2 * (k - 1)))
                                : own;

            const Quad previousLow = s.low, b = s.band;
            s.low = g * b + s.low;
            const Quad hp = (x - b * dampings) - s.low;
            s.band = g * hp + b;

            if constexpr (both)
            {
                s.limitedHighPass = clampTo (hp, -1.0f, 1.0f);
                if (k == 0 && !s.skewed)
                {
                    s.low = lowOfFirstHighOfSecond (s.low, previousLow);
                    s.band = lowOfFirstHighOfSecond (s.band, b);
                    s.skewed = true;
                }
                else
                {
                    storeHighPair (s.low, output);
                }
            }
            else
            {
                storeLowPair (highPassOn ? hp : s.low, output);
            }

            reached = unionOfBits (reached, unionOfBits (s.low, s.band));
        }

        // The low-pass step that a skewed recursion still owes the sample before, done exactly.
        static void catchUpLowPass (State& s, FilterMemories& m, float coefficient, float damping, float* output) noexcept
        {
            if (!(both && s.skewed))
                return;

            store (s, m);
            float pending[4];
            toArray (s.limitedHighPass, pending);
            for (int channel = 0; channel < 2; ++channel)
                output[channel] = filterStep (m.low[2 + channel], m.band[2 + channel], pending[channel], coefficient,
                                              damping, false);
            load (s, m);
        }

        // A group through the per-sample chain's own steps: both filters with their clamps, the
        // runaway guard where the dry samples are given, the wet sample limited.
        template <typename Output>
        static void exactGroup (State& s, FilterMemories& m, const float* pairs, const GroupCoefficients& c, int count,
                                const float* dryLanes, int groupStart, const BlockPlan& p, Output&& outputOf) noexcept
        {
            if (groupStart > 0)
                catchUpLowPass (s, m, c.lowPassBefore[0], p.lpDamping, outputOf (groupStart - 1));
            store (s, m);

            for (int k = 0; k < count; ++k)
                for (int channel = 0; channel < 2; ++channel)
                {
                    float x = pairs[2 * k + channel];
                    if constexpr (highPassOn)
                        x = filterStep (m.low[channel], m.band[channel], x, c.highPass[2 * k], p.hpDamping, true);
                    if constexpr (lowPassOn)
                        x = filterStep (m.low[2 + channel], m.band[2 + channel], x, c.lowPass[2 * k], p.lpDamping, false);
                    float wet = limitSample (x);

                    const float dry = dryLanes != nullptr ? dryLanes[channel * groupSize + k] : 1.0f;
                    if (std::abs (dry) < runawayDryBelow && std::abs (wet) > runawayWetAbove)
                    {
                        m.low[channel] = m.band[channel] = m.low[2 + channel] = m.band[2 + channel] = 0.0f;
                        wet = 0.0f;
                    }
                    outputOf (groupStart + k)[channel] = wet;
                }

            load (s, m);
        }

        // A group of fast steps, with the given vector work after each step (work (k) for k from 0
        // to 7), done again exactly if a memory went beyond the limit. A group with some silent
        // input goes the exact way at once: its dry samples are given then, for the runaway guard.
        template <typename Output, typename Work>
        static DUZOZOD_ALWAYS_INLINE void recurseGroup (State& s, FilterMemories& m, const float* pairs,
                                                        const GroupCoefficients& c, int count, const float* silentDryLanes,
                                                        int groupStart, Quad dampings, const BlockPlan& p,
                                                        Output&& outputOf, Work&& work) noexcept
        {
            if (silentDryLanes != nullptr || !(highPassOn || lowPassOn))
            {
                if (silentDryLanes != nullptr)
                    exactGroup (s, m, pairs, c, count, silentDryLanes, groupStart, p, outputOf);
                else
                    std::copy (pairs, pairs + 2 * count, outputOf (groupStart));
                everyStep (work);
                return;
            }

            constexpr int outputLag = both ? 1 : 0;
            const State start = s;
            Quad reached (0.0f);

            if (isWholeGroup (count))
                everyStep ([&] (auto step) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                    constexpr int k = decltype (step)::value;
                    fastStep (s, reached, k, pairs, c, dampings, outputOf (groupStart + k - outputLag));
                    work (step);
                });
            else
                for (int k = 0; k < count; ++k)
                    fastStep (s, reached, k, pairs, c, dampings, outputOf (groupStart + k - outputLag));

            if (anyOf (!(magnitudeOf (reached) < Quad (filterMemoryLimit))))
            {
                s = start;
                exactGroup (s, m, pairs, c, count, nullptr, groupStart, p, outputOf);
            }
        }
    };
}
