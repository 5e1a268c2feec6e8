// The modulator's values that the vector engine's pipeline computes ahead, in batches of groups of
// eight samples (the triangle, the filter coefficients moved by its power of two, the moved drive
// with what depends on it, and the moved width), as a template over the register type. May use
// EngineFormulas.h, EngineMaths.h, VectorEngineKernels.h and VectorEnginePacks.h.
#pragma once

#include "EngineMaths.h"
#include "VectorEngineKernels.h"
#include "VectorEnginePacks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::lanes
{
    template <typename Register>
    struct ModulatorValues
    {
        static constexpr int modulatedBatch = 8; // groups whose modulator values are computed together
        static constexpr int modulatedRingSize = 2 * modulatedBatch; // a batch in use, the next one ready

        using Group = GroupPack<Register>; // eight samples of one channel
        using GroupInts = IntPack<Register, groupSize / LaneTraits<Register>::width>;

        // A group's modulator values, computed in a batch of groups some groups ahead.
        struct Modulated
        {
            alignas (32) float highPassPairs[2 * groupSize]; // each sample's coefficient, twice
            alignas (32) float lowPassPairs[2 * groupSize];
            Group drive, braidsNormaliser, width;
            WarpsDriveGains<Group> warpsGains;
        };

        // The modulator's values for a batch of groups, per sample index, shared by both channels.
        // Each value is computed for the whole batch in a loop of its own: one group's chain from the
        // modulator through the power of two to the coefficients is long, and the processor overlaps
        // the short, independent iterations of such a loop instead of waiting on each chain in turn.
        static DUZOZOD_NEVER_INLINE void modulateBatch (Modulated (&ring)[modulatedRingSize], int first, int end,
                                                        const BlockPlan& p) noexcept
        {
            const int count = end - first;
            auto slot = [&ring, first] (int i) -> Modulated& { return ring[(first + i) & (modulatedRingSize - 1)]; };

            alignas (32) static constexpr std::int32_t steps[groupSize] { 0, 1, 2, 3, 4, 5, 6, 7 };
            Group lfos[modulatedBatch];
            for (int i = 0; i < count; ++i)
            {
                const Group index = toFloat (GroupInts ((first + i) * groupSize) + GroupInts::load (steps));
                lfos[i] = modulatorValueAt (index, p.increment, p.startPhase, p.polarity, p.depth);
            }

            if (p.movesHighPass || p.movesLowPass)
                moveCoefficients (lfos, count, slot, p);

            if (p.movesDrive)
            {
                for (int i = 0; i < count; ++i)
                    slot (i).drive = modulatedDrive (lfos[i], p.driveParameter);
                if (p.type == braidsOverdrive)
                    for (int i = 0; i < count; ++i)
                        slot (i).braidsNormaliser = tanhOf (braidsGain (slot (i).drive));
                if (p.type == warpsSaturation)
                    for (int i = 0; i < count; ++i)
                        slot (i).warpsGains = warpsDriveGains (slot (i).drive);
            }

            if (p.movesWidth)
                for (int i = 0; i < count; ++i)
                    slot (i).width = modulatedWidth (lfos[i], p.wideParameter);
        }

        template <typename Slot>
        static DUZOZOD_ALWAYS_INLINE void moveCoefficients (const Group (&lfos)[modulatedBatch], int count, Slot&& slot,
                                                            const BlockPlan& p) noexcept
        {
            Group factors[modulatedBatch];
            for (int i = 0; i < count; ++i)
                factors[i] = exp2Of (lfos[i] * modulationOctaves);

            for (int i = 0; i < count; ++i)
            {
                storeCoefficients (p.movesHighPass, modulatedHighPassCoefficient (p.hpCoefficient, factors[i]),
                                   p.hpCoefficient, slot (i).highPassPairs);
                storeCoefficients (p.movesLowPass, modulatedLowPassCoefficient (p.lpCoefficient, factors[i]),
                                   p.lpCoefficient, slot (i).lowPassPairs);
            }
        }

        // Each sample's coefficient twice, as the recursion's lanes take it: the moved one or the block's.
        static DUZOZOD_ALWAYS_INLINE void storeCoefficients (bool moves, const Group& moved, float fixed, float* pairs) noexcept
        {
            if (moves)
                storeInterleaved (moved, moved, pairs);
            else
                std::fill (pairs, pairs + 2 * groupSize, fixed);
        }

        // What the modulator does not move is the block's value in every group (where it is used),
        // in the entries that the block's groups use: a short block uses a few.
        static void fillUnmoved (Modulated (&ring)[modulatedRingSize], int numGroups, const BlockPlan& p) noexcept
        {
            const int used = std::min (numGroups, modulatedRingSize);
            if (!p.movesDrive)
            {
                const auto warpsGains = p.type == warpsSaturation ? warpsDriveGains (p.drive) : WarpsDriveGains<float> {};
                for (int i = 0; i < used; ++i)
                {
                    ring[i].drive = Group (p.drive);
                    ring[i].braidsNormaliser = Group (p.braidsNormaliser);
                    ring[i].warpsGains = { Group (warpsGains.gain), Group (warpsGains.normaliser) };
                }
            }

            if (p.widthStage && !p.movesWidth)
                for (int i = 0; i < used; ++i)
                    ring[i].width = Group (p.wideParameter);
        }
    };
}
