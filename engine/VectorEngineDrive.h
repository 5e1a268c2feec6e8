// The drive stage of one group of samples in whole registers (the input limited as the dry sample,
// the gain, the drive curve chosen per group or known ahead, the limit before the filters), in two
// halves that the pipeline can put between the steps of the recursion, as a template over the
// register type. May use EngineFormulas.h, EngineMaths.h, VectorEngineKernels.h,
// VectorEngineModulator.h and VectorEnginePacks.h.
#pragma once

#include "EngineMaths.h"
#include "VectorEngineKernels.h"
#include "VectorEngineModulator.h"
#include "VectorEnginePacks.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

namespace engine::lanes
{
    // A group's input as the stages after the drive take it, computed ahead of the recursion.
    template <typename Register>
    struct PreparedGroup
    {
        alignas (32) float pairs[2 * groupSize]; // shaped and limited, left and right interleaved, for the recursion
        StereoPack<Register> dry; // the input limited, for the mix
        bool silent; // some sample small enough for the runaway guard to look at
    };

    // Stands for a drive type known only when the block runs: each group then picks its curve.
    constexpr int anyDriveType = -1;

    // A group's input: limited (the dry sample), through the gain and the drive stage, limited
    // again, as the filters take it, in two halves between which the recursion takes a few steps:
    // the tanh of "Braids Overdrive" is a long chain of dependent operations, which the processor
    // can overlap with the recursion only a part at a time. (Every value of a pack is computed and
    // stored on one path: where a pack takes one of two values, GCC keeps it in memory.)
    template <typename Register, int driveType>
    struct DriveStage
    {
        using Group = GroupPack<Register>;
        using Stereo = StereoPack<Register>;
        using Prepared = PreparedGroup<Register>;
        using Modulated = typename ModulatorValues<Register>::Modulated;

        static constexpr Argument knownFinite = Argument::knownFinite; // the curves take limited samples

        struct NothingMore
        {
        };

        // What the first half hands the second.
        struct HalfShaped
        {
            Stereo x, d;
            std::conditional_t<driveType == braidsOverdrive, decltype (maths::tanhFirstHalf (std::declval<Stereo>())), NothingMore> tanh;
        };

        static DUZOZOD_ALWAYS_INLINE void shapeFirstHalf (HalfShaped& half, Prepared& e, const Modulated& modulated,
                                                          const float* left, const float* right, int count,
                                                          const BlockPlan& p) noexcept
        {
            // Lanes past the block's end hold full scale: never silent, never used.
            alignas (32) float padded[2 * groupSize];
            if (!isWholeGroup (count))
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

        static DUZOZOD_ALWAYS_INLINE void shapeSecondHalf (Prepared& e, const HalfShaped& half, const Modulated& modulated,
                                                           const BlockPlan& p) noexcept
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

        // The same halves as calls, for the loops that do not weave them between their steps: one
        // copy of the code serves them all.
        static DUZOZOD_NEVER_INLINE void shapeFirstHalfOnce (HalfShaped& half, Prepared& e, const Modulated& modulated,
                                                             const float* left, const float* right, int count,
                                                             const BlockPlan& p) noexcept
        {
            shapeFirstHalf (half, e, modulated, left, right, count, p);
        }

        static DUZOZOD_NEVER_INLINE void shapeSecondHalfOnce (Prepared& e, const HalfShaped& half, const Modulated& modulated,
                                                              const BlockPlan& p) noexcept
        {
            shapeSecondHalf (e, half, modulated, p);
        }

    private:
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
    };
}
