#include "ProcessorSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace processor_support;

namespace
{
    constexpr float twoPi = 6.2831855f;

    float rateAtTime (float time)
    {
        return Processor::mapFrequency (Processor::normaliseRange (time, -1.0f, 1.0f), 0.04f, 7.0f);
    }

    // A sample rate at which one modulator cycle at "TIME" 0 (0.04 * sqrt (175) Hz) lasts eight
    // samples, to within the rounding of the rate and of the phase increment.
    const double eightSamplesPerCycle = 0.04 * std::sqrt (175.0) * 8.0;

    // With "VCF Clip" and a full-scale input the output is 0.95 / (4.5 d + 1), so the drive amount
    // of each sample, and from it the modulator's value, can be read back from the output.
    std::vector<float> driveAmountsSeen (Processor& p, int numSamples)
    {
        const auto out = processBoth (p, constant (numSamples, 1.0f));
        std::vector<float> drives;
        for (int i = 0; i < numSamples; ++i)
        {
            const float y = out.getSample (0, i);
            drives.push_back (y == 1.0f ? 0.0f : (0.95f / y - 1.0f) / 4.5f);
        }
        return drives;
    }

    // The smaller of the two distances between two phases on the circle.
    double phaseDistance (double a, double b)
    {
        const double d = std::abs (a - b);
        return std::min (d, 2.0 * M_PI - d);
    }
}

TEST (Modulation, RateRunsExponentiallyFromSlowToFast)
{
    EXPECT_NEAR (rateAtTime (-1.0f), 0.04f, 1.0e-7f);
    EXPECT_NEAR (rateAtTime (0.0f), 0.04f * std::sqrt (175.0f), 1.0e-5f);
    EXPECT_NEAR (rateAtTime (1.0f), 7.0f, 1.0e-5f);
    EXPECT_EQ (Processor::normaliseRange (5.0f, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ (Processor::normaliseRange (3.0f, -1.0f, 1.0f), 1.0f);
    EXPECT_EQ (Processor::normaliseRange (-3.0f, -1.0f, 1.0f), 0.0f);
    EXPECT_EQ (Processor::mapFrequency (-2.0f, 0.04f, 7.0f), 0.04f);
}

TEST (Modulation, PhaseAdvancesByTheBlockLengthInOpenAndClosedBlocks)
{
    for (bool closed : { false, true })
        for (float time : { 1.0f, -1.0f })
        {
            Processor p;
            p.prepareToPlay (44100.0, 64);
            setAll (p, { { "motion", 0.5f }, { "time", time } });
            if (closed)
                setPlain (p, "lp_freq", 200.0f);
            processBoth (p, constant (64, 0.1f));

            const float increment = (time > 0.0f ? 7.0f : 0.04f) * twoPi / 44100.0f;
            EXPECT_NEAR (p.engineSnapshot().lfoPhase, 64.0f * increment, 64.0f * increment * 1.0e-5f)
                << "closed " << closed << " time " << time;
        }

    Processor fast;
    setAll (fast, { { "motion", 0.5f }, { "time", 1.0f } });
    processBoth (fast, constant (64, 0.1f));
    EXPECT_NEAR (fast.engineSnapshot().lfoPhase, 0.0638f, 1.0e-4f);
}

TEST (Modulation, BelowTheDepthThresholdNothingMovesAndThePhaseStandsStill)
{
    Processor p;
    setAll (p, { { "time", 1.0f }, { "resonator", engine::targetDrive }, { "type", engine::vcfClip } });
    setRaw (p, "motion", 0.00005f);
    const auto out = processBoth (p, constant (32, 1.0f));
    EXPECT_EQ (channel (out, 0), constant (32, 1.0f));
    EXPECT_EQ (p.engineSnapshot().lfoPhase, 0.0f);
}

TEST (Modulation, DriveTargetFollowsTheTriangleFromItsBottomAcrossBlocks)
{
    // Over one cycle the modulator passes -1, -0.5, 0, 0.5, 1, 0.5, 0, -0.5 times "MOTION" at
    // eighths of a cycle from phase 0, and moves the drive by 0.55 per unit, within [0, 1].
    const struct
    {
        const char* what;
        float drive, motion;
        std::vector<int> blockLengths;
        float expected[8];
    } cases[] = {
        { "two cycles in one block", 0.5f, 0.9f, { 16 }, { 0.005f, 0.2525f, 0.5f, 0.7475f, 0.995f, 0.7475f, 0.5f, 0.2525f } },
        { "negative motion inverts it; the cycle carries across blocks", 0.5f, -0.8f, { 3, 5, 1, 7 }, { 0.94f, 0.72f, 0.5f, 0.28f, 0.06f, 0.28f, 0.5f, 0.72f } },
        { "from drive 0 it shapes only while the value is positive", 0.0f, 1.0f, { 8 }, { 0.0f, 0.0f, 0.0f, 0.275f, 0.55f, 0.275f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        Processor p;
        p.prepareToPlay (eightSamplesPerCycle, 8);
        setAll (p, { { ParamID::resonator, engine::targetDrive }, { ParamID::type, engine::vcfClip }, { ParamID::drive, c.drive }, { ParamID::motion, c.motion } });

        int index = 0;
        for (int blockLength : c.blockLengths)
            for (float drive : driveAmountsSeen (p, blockLength))
            {
                // Reading the drive back through the curve, and a cycle eight samples long only to
                // within rounding, leave errors of a few parts in 10^5.
                EXPECT_NEAR (drive, c.expected[index % 8], 2.0e-4f) << c.what << ", sample " << index;
                ++index;
            }
    }
}

TEST (Modulation, FilterTargetsMoveTheirCoefficientsInOppositeDirections)
{
    // "MOTION" -1 right after preparing: the first sample sees the value +1, which multiplies a
    // moved high-pass coefficient by 2^2.25 and divides a moved low-pass one by it. After one
    // sample x each filter's band memory holds its coefficient times x (a fresh high-pass passes
    // its first sample whole), so the memories show each coefficient against an unmoved run's.
    const auto memoriesAfterOneSample = [] (engine::ModulationTarget target, float highPassHz) {
        Processor p;
        p.prepareToPlay (44100.0, 1);
        setAll (p, { { ParamID::motion, -1.0f }, { ParamID::hpFreq, highPassHz }, { ParamID::lpFreq, 1000.0f }, { ParamID::resonator, target }, { ParamID::type, engine::clean } });
        processBoth (p, { 0.5f });
        return p.engineSnapshot();
    };

    const float m = 4.7568285f; // 2^2.25
    const struct
    {
        engine::ModulationTarget target;
        float highPassFactor, lowPassFactor;
    } cases[] = {
        { engine::targetBothFilters, m, 1.0f / m },
        { engine::targetHighPass, m, 1.0f },
        { engine::targetLowPass, 1.0f, 1.0f / m },
        { engine::targetDrive, 1.0f, 1.0f },
    };

    const auto unmoved = memoriesAfterOneSample (engine::targetDrive, 100.0f);
    for (const auto& c : cases)
    {
        const auto moved = memoriesAfterOneSample (c.target, 100.0f);
        // exp2f and a few single-precision roundings: some parts in 10^7 of the ratio.
        EXPECT_NEAR (moved.highPass[0].band / unmoved.highPass[0].band, c.highPassFactor, 1.0e-5f) << "target " << c.target;
        EXPECT_NEAR (moved.lowPass[0].band / unmoved.lowPass[0].band, c.lowPassFactor, 1.0e-5f) << "target " << c.target;
    }

    // Moved up from 3 kHz, the high-pass coefficient stops at its ceiling of 0.72.
    EXPECT_EQ (memoriesAfterOneSample (engine::targetHighPass, 3000.0f).highPass[0].band, 0.72f * 0.5f);
}

TEST (Modulation, HighPassTargetWithTheHighPassOffMovesNothingButThePhase)
{
    Processor p;
    setAll (p, { { "motion", 1.0f }, { "resonator", engine::targetHighPass }, { "time", 1.0f } });
    const auto out = processBoth (p, { 0.1f, 0.2f, 0.3f });
    EXPECT_EQ (channel (out, 0), (std::vector<float> { 0.1f, 0.2f, 0.3f }));
    EXPECT_GT (p.engineSnapshot().lfoPhase, 0.0f);
}

TEST (Modulation, WideTargetStartsFromItsClampedBottom)
{
    Processor p;
    p.prepareToPlay (eightSamplesPerCycle, 8);
    setAll (p, { { ParamID::motion, 1.0f }, { ParamID::resonator, engine::targetWidth } });
    const auto out = processStereo (p, constant (8, 0.3f), constant (8, -0.1f));

    // Sample 0: width -0.65 clamped to 0, so the input passes. Sample 4, half a cycle on: width
    // 0.65, so the side signal is raised 2.7875 times and each side loses 0.2275 of the other.
    EXPECT_NEAR (out.getSample (0, 0), 0.3f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 0), -0.1f, 1.0e-6f);
    // The half cycle is four samples only to within rounding: a few parts in 10^5 of the width.
    EXPECT_NEAR (out.getSample (0, 4), 0.68025f, 2.0e-4f);
    EXPECT_NEAR (out.getSample (1, 4), -0.52575f, 2.0e-4f);
}

TEST (Modulation, PhaseWrapsIntoOneCycleKeepingTimeAndNeverRunsAway)
{
    // 7 Hz at 48 kHz for 200 blocks of 512 samples: about 94 radians in all, wrapped at every
    // block. Each block rounds the phase once (half a unit in the last place at 2 pi, 2.4e-7) and
    // the increment carries its own rounding over the whole run (6e-8 of 94 radians): 1e-4 is
    // far above both and far below a lost or doubled wrap.
    Processor p;
    p.prepareToPlay (48000.0, 512);
    setAll (p, { { ParamID::motion, 0.3f }, { ParamID::time, 1.0f } });
    const double increment = 7.0 * 2.0 * M_PI / 48000.0;
    for (int block = 1; block <= 200; ++block)
    {
        processBoth (p, constant (512, 0.1f));
        const float phase = p.engineSnapshot().lfoPhase;
        ASSERT_GE (phase, 0.0f) << "block " << block;
        ASSERT_LT (phase, twoPi) << "block " << block;
        ASSERT_LT (phaseDistance (phase, std::fmod (block * 512 * increment, 2.0 * M_PI)), 1.0e-4) << "block " << block;
    }

    // Rates far below audio rates make the increment enormous or infinite: each block still
    // returns, and the phase stays a number in [0, 2 pi).
    for (double rate : { 0.001, 1.0e-30, 1.0e-300, 1.0, 3.0 })
    {
        Processor slow;
        slow.prepareToPlay (rate, 4096);
        setAll (slow, { { "motion", 1.0f }, { "time", 1.0f }, { "hp_freq", 100.0f } });
        for (int block = 0; block < 3; ++block)
        {
            const auto out = processBoth (slow, constant (4096, 0.5f));
            const float phase = slow.engineSnapshot().lfoPhase;
            ASSERT_TRUE (std::isfinite (phase)) << rate;
            ASSERT_GE (phase, 0.0f) << rate;
            ASSERT_LT (phase, twoPi) << rate;
            ASSERT_TRUE (std::isfinite (out.getSample (1, 4095))) << rate;
        }
    }
}
