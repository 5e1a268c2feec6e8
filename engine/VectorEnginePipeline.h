// The vector engine's kernels as templates over the register types (an open block in groups of
// eight samples with the drive stage of the next groups woven into the filter recursion of the
// current one and the modulator's values computed ahead in batches, the recursion's fast and exact
// forms, the floor, and the tanh over an array), one text for every instruction set, which may use
// EngineFormulas.h, EngineMaths.h, VectorEngineKernels.h, VectorEngineModulator.h and
// VectorEnginePacks.h.
// VectorEngineKernels.cpp instantiates it once for each instruction set it is compiled for.
#pragma once

#include "EngineMaths.h"
#include "VectorEngineKernels.h"
#include "VectorEngineModulator.h"
#include "VectorEnginePacks.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <utility>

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
    // The recursion runs both filters of both channels in the four lanes of one register: the
    // high-pass filter of the left and right channel at sample t and, beside them, the low-pass
    // filter at sample t - 1, fed with the high-pass output of the step before. So one step of
    // four lanes does the work of both filters, each lane doing exactly what the per-sample chain
    // does. A block begins and ends with the two filters at the same sample (a first step whose
    // low-pass lanes keep their memories, and a last low-pass step on its own).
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
    template <typename Register, typename Quad>
    struct Pipeline : ModulatorValues<Register>
    {
        using Values = ModulatorValues<Register>;
        using Values::groupSize;
        using Values::modulatedBatch;
        using Values::modulatedRingSize;
        using typename Values::Group;
        using typename Values::Modulated;
        using Values::modulateBatch;
        using Values::fillUnmoved;

        static constexpr int ringSize = 4; // groups whose prepared values are kept
        static constexpr int wetRingPairs = 16; // two groups of wet samples, left and right interleaved
        using Stereo = Pack<Register, 2 * groupSize / LaneTraits<Register>::width>; // left then right

        static constexpr bool isGroup (int count) { return count == groupSize; }

        // A group's input, shaped and limited for the recursion, computed one group ahead.
        struct Prepared
        {
            alignas (32) float pairs[2 * groupSize]; // left and right interleaved
            Stereo dry;
            bool silent; // some sample small enough for the runaway guard to look at
        };

        // The recursion's lanes: high-pass left, right, low-pass left, right (with one filter
        // active, that filter's left and right and two idle lanes).
        struct Recursion
        {
            Quad low, band;
            Quad limitedHighPass; // low lanes: the last high-pass output, limited, that the low-pass lanes take next
            bool skewed; // the low-pass lanes are one sample behind
        };

        // Where a group's coefficients are: for each sample, the pair of lanes it fills.
        struct GroupCoefficients
        {
            const float* highPass;
            const float* lowPass;
            const float* lowPassBefore; // the sample before the group's first
        };

        //==============================================================================
        template <bool highPassOn, bool lowPassOn>
        static void loadRecursion (Recursion& s, const FilterMemories& m) noexcept
        {
            constexpr int first = highPassOn ? 0 : 2;
            const float low[4] { m.low[first], m.low[first + 1], highPassOn && lowPassOn ? m.low[2] : 0.0f,
                                 highPassOn && lowPassOn ? m.low[3] : 0.0f };
            const float band[4] { m.band[first], m.band[first + 1], highPassOn && lowPassOn ? m.band[2] : 0.0f,
                                  highPassOn && lowPassOn ? m.band[3] : 0.0f };
            s.low = fromArray<Quad> (low);
            s.band = fromArray<Quad> (band);
            s.limitedHighPass = Quad (0.0f);
            s.skewed = false;
        }

        template <bool highPassOn, bool lowPassOn>
        static void storeRecursion (const Recursion& s, FilterMemories& m) noexcept
        {
            float low[4], band[4];
            toArray (s.low, low);
            toArray (s.band, band);
            constexpr int first = highPassOn ? 0 : 2;
            constexpr int lanes = highPassOn && lowPassOn ? 4 : 2;
            for (int i = 0; i < lanes; ++i)
            {
                m.low[first + i] = low[i];
                m.band[first + i] = band[i];
            }
        }

        static Quad laneQuad (float lowLanes, float highLanes) noexcept
        {
            const float lanes[4] { lowLanes, lowLanes, highLanes, highLanes };
            return fromArray<Quad> (lanes);
        }

        // The pair that a step stores its output in, among the wet ring's samples.
        static float* wetSlot (float* ring, int sampleIndex) noexcept
        {
            return ring + 2 * (sampleIndex & (wetRingPairs - 1));
        }

        //==============================================================================
        // One fast step at step k of a group. With both filters it takes the group's sample k in
        // the high-pass lanes and the pending high-pass output in the low-pass lanes, and writes the
        // low-pass output of the sample before; the group's first step after an exact group or at
        // the start of the block keeps the low-pass memories as they are.
        template <bool highPassOn, bool lowPassOn>
        static DUZOZOD_ALWAYS_INLINE void fastStep (Recursion& s, Quad& reached, int k, const float* pairs,
                                                    const GroupCoefficients& c, Quad dampings, float* output) noexcept
        {
            constexpr bool both = highPassOn && lowPassOn;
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
        template <bool highPassOn, bool lowPassOn>
        static void catchUpLowPass (Recursion& s, FilterMemories& m, float coefficient, float damping, float* output) noexcept
        {
            if (!(highPassOn && lowPassOn && s.skewed))
                return;

            storeRecursion<highPassOn, lowPassOn> (s, m);
            float pending[4];
            toArray (s.limitedHighPass, pending);
            for (int channel = 0; channel < 2; ++channel)
                output[channel] = filterStep (m.low[2 + channel], m.band[2 + channel], pending[channel], coefficient,
                                              damping, false);
            loadRecursion<highPassOn, lowPassOn> (s, m);
        }

        // A group through the per-sample chain's own steps: both filters with their clamps, the
        // runaway guard where the dry samples are given, the wet sample limited. outputOf (t) is
        // where the wet pair of the block's sample t goes.
        template <bool highPassOn, bool lowPassOn, typename Output>
        static void exactGroup (Recursion& s, FilterMemories& m, const float* pairs, const GroupCoefficients& c, int count,
                                const float* dryLanes, int groupStart, const BlockPlan& p, Output&& outputOf) noexcept
        {
            if (groupStart > 0)
                catchUpLowPass<highPassOn, lowPassOn> (s, m, c.lowPassBefore[0], p.lpDamping, outputOf (groupStart - 1));
            storeRecursion<highPassOn, lowPassOn> (s, m);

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

            loadRecursion<highPassOn, lowPassOn> (s, m);
        }

        // A group of fast steps, with the given vector work after each step (work (k) for k from 0
        // to 7), done again exactly if a memory went beyond the limit. A group with some silent
        // input goes the exact way at once: its dry samples are given then, for the runaway guard.
        template <bool highPassOn, bool lowPassOn, typename Output, typename Work>
        static DUZOZOD_ALWAYS_INLINE void recurseGroup (Recursion& s, FilterMemories& m, const float* pairs,
                                                        const GroupCoefficients& c, int count, const float* silentDryLanes,
                                                        int groupStart, Quad dampings, const BlockPlan& p,
                                                        Output&& outputOf, Work&& work) noexcept
        {
            if (silentDryLanes != nullptr || !(highPassOn || lowPassOn))
            {
                if (silentDryLanes != nullptr)
                    exactGroup<highPassOn, lowPassOn> (s, m, pairs, c, count, silentDryLanes, groupStart, p, outputOf);
                else
                    std::copy (pairs, pairs + 2 * count, outputOf (groupStart));
                everyStep (work);
                return;
            }

            constexpr int outputLag = highPassOn && lowPassOn ? 1 : 0;
            const Recursion start = s;
            Quad reached (0.0f);

            if (isGroup (count))
                everyStep ([&] (auto step) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                    constexpr int k = decltype (step)::value;
                    fastStep<highPassOn, lowPassOn> (s, reached, k, pairs, c, dampings,
                                                     outputOf (groupStart + k - outputLag));
                    work (step);
                });
            else
                for (int k = 0; k < count; ++k)
                    fastStep<highPassOn, lowPassOn> (s, reached, k, pairs, c, dampings,
                                                     outputOf (groupStart + k - outputLag));

            if (anyOf (!(magnitudeOf (reached) < Quad (filterMemoryLimit))))
            {
                s = start;
                exactGroup<highPassOn, lowPassOn> (s, m, pairs, c, count, nullptr, groupStart, p, outputOf);
            }
        }

        template <typename Work>
        static DUZOZOD_ALWAYS_INLINE void everyStep (Work&& work) noexcept
        {
            eachStep (work, std::make_integer_sequence<int, groupSize>());
        }

        template <typename Work, int... k>
        static DUZOZOD_ALWAYS_INLINE void eachStep (Work& work, std::integer_sequence<int, k...>) noexcept
        {
            (work (std::integral_constant<int, k>()), ...);
        }

        //==============================================================================
        // A group's input: limited (the dry sample), through the gain and the drive stage, limited
        // again, as the filters take it, in two halves between which the recursion takes a few
        // steps: the tanh of "Braids Overdrive" is a long chain of dependent operations, which the
        // processor can overlap with the recursion only a part at a time. (Every value of a pack is
        // computed and stored on one path: where a pack takes one of two values, GCC keeps it in
        // memory.) anyDriveType stands for a drive type known only when the block runs.
        static constexpr int anyDriveType = -1;
        static constexpr Argument knownFinite = Argument::knownFinite; // the curves take limited samples

        struct NothingMore
        {
        };

        template <int driveType>
        struct HalfShaped
        {
            Stereo x, d;
            std::conditional_t<driveType == braidsOverdrive, decltype (maths::tanhFirstHalf (std::declval<Stereo>())), NothingMore> tanh;
        };

        template <int driveType>
        static DUZOZOD_ALWAYS_INLINE void shapeFirstHalf (HalfShaped<driveType>& half, Prepared& e, const Modulated& modulated,
                                                          const float* left, const float* right, int count,
                                                          const BlockPlan& p) noexcept
        {
            // Lanes past the block's end hold full scale: never silent, never used.
            alignas (32) float padded[2 * groupSize];
            if (!isGroup (count))
            {
                std::fill (std::begin (padded), std::end (padded), 1.0f);
                std::copy (left, left + count, padded);
                std::copy (right, right + count, padded + groupSize);
                left = padded;
                right = padded + groupSize;
            }

            const Stereo dry = limitSample (join (Group::load (left), Group::load (right)));
            e.dry = dry;
            e.silent = anyOf (magnitudeOf (dry) < runawayDryBelow);

            half.x = limitSample (p.gain * dry);
            half.d = join (modulated.drive, modulated.drive);
            if constexpr (driveType == braidsOverdrive)
                half.tanh = maths::tanhFirstHalf (half.x * braidsGain (half.d));
        }

        template <int driveType>
        static DUZOZOD_ALWAYS_INLINE void shapeSecondHalf (Prepared& e, const HalfShaped<driveType>& half,
                                                           const Modulated& modulated, const BlockPlan& p) noexcept
        {
            const Stereo& x = half.x;
            const Stereo& d = half.d;
            if constexpr (driveType == braidsOverdrive)
                storeShaped (e, x, d, braidsCurve (exactWhereUnsettled (maths::tanhSecondHalf (half.tanh), half.tanh.y, maths::tanh), modulated));
            else
                switch (p.type)
                {
                    case braidsOverdrive: shapeBraidsWhole (e, x, d, modulated); break;
                    case plaitsOverdrive: storeShaped (e, x, d, plaitsOverdriveCurve<knownFinite> (x, d)); break;
                    case warpsSaturation: storeShaped (e, x, d, warpsDriveCurve<knownFinite> (x, d, bothChannels (modulated.warpsGains))); break;
                    case warpsFold: storeShaped (e, x, d, warpsFoldCurve<knownFinite> (x, d, remainderOfFour)); break;
                    case vcfClip: storeShaped (e, x, d, vcfClipCurve (x, d)); break;
                    case plaitsShape: storeShaped (e, x, d, plaitsShapeCurve<knownFinite> (x, d)); break;
                    case clean:
                    default: storeShaped (e, x, d, x); break;
                }
        }

        // The tanh curve in one go where no loop of its own spreads it out (one filter or none).
        static void shapeBraidsWhole (Prepared& e, const Stereo& x, const Stereo& d, const Modulated& modulated) noexcept
        {
            storeShaped (e, x, d, braidsCurve (tanhOf (x * braidsGain (d)), modulated));
        }

        static DUZOZOD_ALWAYS_INLINE Stereo braidsCurve (const Stereo& tanhOfDriven, const Modulated& modulated) noexcept
        {
            return tanhOfDriven / join (modulated.braidsNormaliser, modulated.braidsNormaliser);
        }

        static DUZOZOD_ALWAYS_INLINE WarpsDriveGains<Stereo> bothChannels (const WarpsDriveGains<Group>& g) noexcept
        {
            return { join (g.gain, g.gain), join (g.normaliser, g.normaliser) };
        }

        // A drive at or below the bypass threshold passes the limited sample: a moving drive may
        // fall there at some samples (a fixed one is above it wherever a curve is chosen).
        static DUZOZOD_ALWAYS_INLINE void storeShaped (Prepared& e, const Stereo& x, const Stereo& d, const Stereo& y) noexcept
        {
            const Stereo shaped = limitSample (select (d > driveBypassThreshold, y, x));
            storeInterleaved (halfOf<0> (shaped), halfOf<1> (shaped), e.pairs);
        }

        // fmodf (u, 4) for |u| < 2^24, exactly: u / 4 is exact, the truncated quotient fits an int,
        // and u - 4 t is a multiple of u's spacing smaller than |u|, so it is representable. The
        // folder's argument stays within [-5, 11]. (A zero remainder of a negative u comes out as +0
        // instead of -0, which the folder's following "- 2" cannot tell apart.)
        static constexpr auto remainderOfFour = [] (const Stereo& u) noexcept {
            return u - 4.0f * toFloat (truncateToInt (u * 0.25f));
        };

        //==============================================================================
        // A finished group: the wet samples mixed with the dry ones, widened, written out.
        static DUZOZOD_ALWAYS_INLINE void finish (const Prepared& e, const Modulated& modulated, const float* wetPairs,
                                                  float* left, float* right, int count, const BlockPlan& p) noexcept
        {
            Group wetLeft, wetRight;
            loadInterleaved (wetPairs, wetLeft, wetRight);
            // The low-pass output is its memory clamped; the high-pass output and the shaped sample
            // are limited; all are finite, so limiting does all. A group done exactly has its wet
            // samples final already, which this keeps.
            const Stereo wet = limitSample (join (wetLeft, wetRight));
            const Stereo out = limitSample ((wet - e.dry) * p.mix + e.dry);

            if (p.widthStage)
            {
                Group outLeft = halfOf<0> (out), outRight = halfOf<1> (out);
                widenLimitedPair (outLeft, outRight, modulated.width);
                storeOutput (outLeft, outRight, left, right, count);
            }
            else
            {
                storeOutput (halfOf<0> (out), halfOf<1> (out), left, right, count);
            }
        }

        static DUZOZOD_ALWAYS_INLINE void storeOutput (const Group& outLeft, const Group& outRight, float* left,
                                                       float* right, int count) noexcept
        {
            if (isGroup (count))
            {
                outLeft.store (left);
                outRight.store (right);
                return;
            }

            alignas (32) float lanes[2 * groupSize];
            outLeft.store (lanes);
            outRight.store (lanes + groupSize);
            std::copy (lanes, lanes + count, left);
            std::copy (lanes + groupSize, lanes + groupSize + count, right);
        }

        // The same work as calls, for the loops that do not weave it between their steps: one copy
        // of the code serves them all.
        static DUZOZOD_NEVER_INLINE void shapeFirstHalfOnce (HalfShaped<anyDriveType>& half, Prepared& e,
                                                             const Modulated& modulated, const float* left,
                                                             const float* right, int count, const BlockPlan& p) noexcept
        {
            shapeFirstHalf<anyDriveType> (half, e, modulated, left, right, count, p);
        }

        static DUZOZOD_NEVER_INLINE void shapeSecondHalfOnce (Prepared& e, const HalfShaped<anyDriveType>& half,
                                                              const Modulated& modulated, const BlockPlan& p) noexcept
        {
            shapeSecondHalf<anyDriveType> (e, half, modulated, p);
        }

        static DUZOZOD_NEVER_INLINE void finishOnce (const Prepared& e, const Modulated& modulated, const float* wetPairs,
                                                     float* left, float* right, int count, const BlockPlan& p) noexcept
        {
            finish (e, modulated, wetPairs, left, right, count, p);
        }

        //==============================================================================
        template <bool highPassOn, bool lowPassOn, int driveType>
        static void processGroups (float* const channels[2], int numSamples, const BlockPlan& p, FilterMemories& m) noexcept
        {
            const int numGroups = (numSamples + groupSize - 1) / groupSize;
            const bool modulatorValues = p.movesHighPass || p.movesLowPass || p.movesDrive || p.movesWidth;

            Modulated modulated[modulatedRingSize];
            Prepared prepared[ringSize];
            alignas (32) float wetRing[2 * wetRingPairs];
            alignas (32) float fixedHighPass[2 * groupSize], fixedLowPass[2 * groupSize];
            std::fill (std::begin (fixedHighPass), std::end (fixedHighPass), p.hpCoefficient);
            std::fill (std::begin (fixedLowPass), std::end (fixedLowPass), p.lpCoefficient);

            constexpr bool both = highPassOn && lowPassOn;
            const Quad dampings = laneQuad (highPassOn ? p.hpDamping : p.lpDamping, both ? p.lpDamping : 0.0f);
            const bool coefficientsMove = p.movesHighPass || p.movesLowPass;

            auto groupLength = [numSamples] (int group) { return std::min (groupSize, numSamples - group * groupSize); };
            auto slotOf = [](auto& ring, int group) -> auto& { return ring[group & (int) (std::size (ring) - 1)]; };
            auto modulateFrom = [&] (int first) {
                if (modulatorValues && first < numGroups)
                    modulateBatch (modulated, first, std::min (first + modulatedBatch, numGroups), p);
            };
            HalfShaped<driveType> halves[2];
            auto shapeGroupFirstHalf = [&] (int group) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                if (group >= numGroups)
                    return;
                const float* const left = channels[0] + group * groupSize;
                const float* const right = channels[1] + group * groupSize;
                if constexpr (both)
                    shapeFirstHalf<driveType> (halves[group & 1], slotOf (prepared, group), slotOf (modulated, group),
                                               left, right, groupLength (group), p);
                else
                    shapeFirstHalfOnce (halves[group & 1], slotOf (prepared, group), slotOf (modulated, group), left,
                                        right, groupLength (group), p);
            };
            auto shapeGroupSecondHalf = [&] (int group) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                if (group >= numGroups)
                    return;
                if constexpr (both)
                    shapeSecondHalf<driveType> (slotOf (prepared, group), halves[group & 1], slotOf (modulated, group), p);
                else
                    shapeSecondHalfOnce (slotOf (prepared, group), halves[group & 1], slotOf (modulated, group), p);
            };
            auto coefficientsOf = [&] (int group) DUZOZOD_ALWAYS_INLINE_LAMBDA -> GroupCoefficients {
                if (!coefficientsMove)
                    return { fixedHighPass, fixedLowPass, fixedLowPass };
                const Modulated& e = slotOf (modulated, group);
                const float* before = group > 0 ? slotOf (modulated, group - 1).lowPassPairs + 2 * (groupSize - 1) : e.lowPassPairs;
                return { e.highPassPairs, e.lowPassPairs, before };
            };
            auto finishGroup = [&] (int group) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                (both ? finish : finishOnce) (slotOf (prepared, group), slotOf (modulated, group),
                                              wetSlot (wetRing, group * groupSize), channels[0] + group * groupSize,
                                              channels[1] + group * groupSize, groupLength (group), p);
            };

            Recursion s;
            loadRecursion<highPassOn, lowPassOn> (s, m);

            fillUnmoved (modulated, numGroups, p);
            modulateFrom (0);
            // The drive stage's first half two groups ahead, its second half one group ahead: each
            // half has the steps of a whole group to finish in.
            shapeGroupFirstHalf (0);
            shapeGroupFirstHalf (1);
            shapeGroupSecondHalf (0);

            for (int group = 0; group < numGroups; ++group)
            {
                // The next batch halfway through this one: no group whose values are still in use
                // (from the group before this one to two groups ahead) shares a slot with it.
                if (group % modulatedBatch == modulatedBatch / 2)
                    modulateFrom (group + modulatedBatch / 2);
                // The runaway guard needs the dry samples only where some of them are silent.
                const Prepared& e = slotOf (prepared, group);
                alignas (32) float dryLanes[2 * groupSize];
                if (e.silent)
                    e.dry.store (dryLanes);

                // The drive stage's halves ahead: between the steps where both filters run (the
                // settings that matter for speed), before them otherwise, where the compiled loop
                // stays small.
                auto work = [&] (auto step) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                    constexpr int k = decltype (step)::value;
                    if constexpr (k == 2)
                        shapeGroupSecondHalf (group + 1);
                    if constexpr (k == 5)
                        shapeGroupFirstHalf (group + 2);
                };
                if constexpr (!both)
                    everyStep (work);

                recurseGroup<highPassOn, lowPassOn> (
                    s, m, e.pairs, coefficientsOf (group), groupLength (group),
                    e.silent ? dryLanes : nullptr, group * groupSize, dampings, p,
                    [&wetRing] (int t) { return wetSlot (wetRing, t); },
                    [&] (auto step) DUZOZOD_ALWAYS_INLINE_LAMBDA {
                    if constexpr (both)
                        work (step);
                    });

                if (group > 0)
                    finishGroup (group - 1);
            }

            const int last = numSamples - 1;
            catchUpLowPass<highPassOn, lowPassOn> (s, m, coefficientsOf (numGroups - 1).lowPass[2 * (last % groupSize)],
                                                   p.lpDamping, wetSlot (wetRing, last));
            finishGroup (numGroups - 1);
            storeRecursion<highPassOn, lowPassOn> (s, m);
        }

        // "Braids Overdrive" with both filters active has a loop of its own, in which the tanh's
        // halves fall between the steps; the other curves are short, and are chosen per group.
        static void processOpenBlock (float* const channels[2], int numSamples, const BlockPlan& p, FilterMemories& m) noexcept
        {
            if (p.highPassOn && p.lowPassOn)
                (p.type == braidsOverdrive ? processGroups<true, true, braidsOverdrive>
                                           : processGroups<true, true, anyDriveType>) (channels, numSamples, p, m);
            else if (p.highPassOn)
                processGroups<true, false, anyDriveType> (channels, numSamples, p, m);
            else if (p.lowPassOn)
                processGroups<false, true, anyDriveType> (channels, numSamples, p, m);
            else
                processGroups<false, false, anyDriveType> (channels, numSamples, p, m);
        }

        //==============================================================================
        // The floor: both filters with fixed coefficients, the same steps and nothing else.
        static void filtersAlone (const float* inputPairs, float* outputPairs, int numSamples, const BlockPlan& p,
                                  FilterMemories& m) noexcept
        {
            alignas (32) float fixedHighPass[2 * groupSize], fixedLowPass[2 * groupSize];
            std::fill (std::begin (fixedHighPass), std::end (fixedHighPass), p.hpCoefficient);
            std::fill (std::begin (fixedLowPass), std::end (fixedLowPass), p.lpCoefficient);
            const GroupCoefficients coefficients { fixedHighPass, fixedLowPass, fixedLowPass };
            const Quad dampings = laneQuad (p.hpDamping, p.lpDamping);

            Recursion s;
            loadRecursion<true, true> (s, m);
            for (int start = 0; start < numSamples; start += groupSize)
                recurseGroup<true, true> (
                    s, m, inputPairs + 2 * start, coefficients,
                    std::min (groupSize, numSamples - start), nullptr, start, dampings, p,
                    [outputPairs] (int t) { return outputPairs + 2 * std::max (t, 0); }, [] (auto) {});
            catchUpLowPass<true, true> (s, m, p.lpCoefficient, p.lpDamping, outputPairs + 2 * (numSamples - 1));
            storeRecursion<true, true> (s, m);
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
            eachInPacks<Stereo> (input, output, length, [] (const Stereo& y) { return tanhOf (y); });
        }

        static void exp2OfEach (const float* input, float* output, int length) noexcept
        {
            eachInPacks<Group> (input, output, length, [] (const Group& t) { return exp2Of (t); });
        }

        static const KernelTable& table() noexcept
        {
            static constexpr KernelTable kernels { processOpenBlock, filtersAlone, tanhOfEach, exp2OfEach };
            return kernels;
        }
    };

    // The pipeline of an instruction set: its own registers, and for the recursion four lanes of
    // 128 bits (SSE4.2 where the registers are wider, on a processor with AVX2); one-lane
    // registers in the portable code.
    template <class Arch>
    struct PipelineOf
    {
        using Quad = std::conditional_t<(Floats<Arch>::size > 4), Floats<xsimd::sse4_2>, Floats<Arch>>;
        using Type = Pipeline<Floats<Arch>, Quad>;
    };

    template <>
    struct PipelineOf<PlainCpp>
    {
        using Type = Pipeline<Floats1, PortableQuad>;
    };
}
