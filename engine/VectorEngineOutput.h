// The output stage of one group of samples in whole registers (the filters' wet samples mixed with
// the dry ones, the width stage, the samples written to both channels), as a template over the
// register type. May use EngineFormulas.h, VectorEngineKernels.h and VectorEnginePacks.h.
#pragma once

#include "EngineFormulas.h"
#include "VectorEngineKernels.h"
#include "VectorEnginePacks.h"

#include <algorithm>

namespace engine::lanes
{
    template <typename Register>
    struct OutputStage
    {
        using Group = GroupPack<Register>;
        using Stereo = StereoPack<Register>;

        // A finished group: its wet samples (interleaved pairs) mixed with its dry ones, widened
        // where the width stage runs, written to count samples of each channel.
        static DUZOZOD_ALWAYS_INLINE void mixAndWiden (const Stereo& dry, const Group& width, const float* wetPairs,
                                                       float* left, float* right, int count, const BlockPlan& p) noexcept
        {
            Group wetLeft, wetRight;
            loadInterleaved (wetPairs, wetLeft, wetRight);
            // The low-pass output is its memory clamped; the high-pass output and the shaped sample
            // are limited; all are finite, so limiting does all. A group done exactly has its wet
            // samples final already, which this keeps.
            const Stereo wet = limitSample (join (wetLeft, wetRight));
            const Stereo out = limitSample ((wet - dry) * p.mix + dry);

            if (p.widthStage)
            {
                Group outLeft = halfOf<0> (out), outRight = halfOf<1> (out);
                widenLimitedPair (outLeft, outRight, width);
                storeChannels (outLeft, outRight, left, right, count);
            }
            else
            {
                storeChannels (halfOf<0> (out), halfOf<1> (out), left, right, count);
            }
        }

        // The same as a call, for the loops that do not weave it in: one copy of the code serves them all.
        static DUZOZOD_NEVER_INLINE void mixAndWidenOnce (const Stereo& dry, const Group& width, const float* wetPairs,
                                                          float* left, float* right, int count, const BlockPlan& p) noexcept
        {
            mixAndWiden (dry, width, wetPairs, left, right, count, p);
        }

    private:
        static DUZOZOD_ALWAYS_INLINE void storeChannels (const Group& outLeft, const Group& outRight, float* left,
                                                         float* right, int count) noexcept
        {
            if (isWholeGroup (count))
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
    };
}
