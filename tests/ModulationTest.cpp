#include "ProcessorSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace processor_support;

namespace
{
    constexpr float twoPi = 6.2831855f;

    float rateAtTime (float time)
    {
        return Processor::mapFrequency (Processor::normaliseRange (time, -1.0f, 1.0f), 0.04f, 7.0f);
    }

    // A sample rate at which one modulator cycle at "TIME" 0 lasts exactly eight samples.
    double eightSamplesPerCycle()
    {
        return (double) rateAtTime (0.0f) * 8.0;
    }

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
    setAll (p, { { "time", 1.0f }, { "resonator", 3.0f }, { "type", 4.0f } });
    setRaw (p, "motion", 0.00005f);
    const auto out = processBoth (p, constant (32, 1.0f));
    EXPECT_EQ (channel (out, 0), constant (32, 1.0f));
    EXPECT_EQ (p.engineSnapshot().lfoPhase, 0.0f);
}

TEST (Modulation, TriangleOverOneCycleStartingAtTheBottom)
{
    Processor p;
    p.prepareToPlay (eightSamplesPerCycle(), 8);
    setAll (p, { { "resonator", 3.0f }, { "type", 4.0f }, { "drive", 0.5f }, { "motion", 0.9f } });
    const auto drives = driveAmountsSeen (p, 16);

    const float triangle[] = { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f };
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (drives[(size_t) i], 0.5f + 0.55f * 0.9f * triangle[i % 8], 2.0e-4f) << "sample " << i;
}

TEST (Modulation, NegativeMotionInvertsTheTriangleAndTheCycleCarriesAcrossBlocks)
{
    Processor p;
    p.prepareToPlay (eightSamplesPerCycle(), 8);
    setAll (p, { { "resonator", 3.0f }, { "type", 4.0f }, { "drive", 0.5f }, { "motion", -0.8f } });

    const float triangle[] = { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f };
    int index = 0;
    for (int blockLength : { 3, 5, 1, 7 })
        for (float drive : driveAmountsSeen (p, blockLength))
        {
            EXPECT_NEAR (drive, 0.5f - 0.55f * 0.8f * triangle[index % 8], 2.0e-4f) << "sample " << index;
            ++index;
        }
}

TEST (Modulation, DriveTargetOnlyShapesWhileTheValueIsPositive)
{
    Processor p;
    p.prepareToPlay (eightSamplesPerCycle(), 8);
    setAll (p, { { "resonator", 3.0f }, { "type", 4.0f }, { "drive", 0.0f }, { "motion", 1.0f } });
    const auto drives = driveAmountsSeen (p, 8);
    const float expected[] = { 0.0f, 0.0f, 0.0f, 0.275f, 0.55f, 0.275f, 0.0f, 0.0f };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (drives[(size_t) i], expected[i], 2.0e-4f) << "sample " << i;
}

TEST (Modulation, FilterTargetsMoveTheirCoefficientsInOppositeDirections)
{
    // "MOTION" -1 right after preparing: the first samples see the value +1, so a moved high-pass
    // coefficient is multiplied by 2^2.25 and a moved low-pass one divided by it.
    const float m = std::exp2 (2.25f);
    const float gHP = Processor::filterCoefficient (100.0f, 44100.0f);
    const float gLP = Processor::filterCoefficient (1000.0f, 44100.0f);

    const struct { int target; float hpCoefficient, lpCoefficient; } cases[] = {
        { 0, std::min (gHP * m, 0.72f), gLP / m },
        { 1, std::min (gHP * m, 0.72f), gLP },
        { 2, gHP, gLP / m },
        { 3, gHP, gLP },
    };

    for (const auto& c : cases)
    {
        Processor p;
        p.prepareToPlay (44100.0, 4);
        setAll (p, { { "motion", -1.0f }, { "hp_freq", 100.0f }, { "lp_freq", 1000.0f },
                     { "resonator", (float) c.target }, { "type", 6.0f } });
        const auto out = processBoth (p, constant (4, 0.5f));

        Processor::SvfState hp, lp;
        for (int i = 0; i < 4; ++i)
        {
            const float expected = lp.process (hp.process (0.5f, c.hpCoefficient, 0.0f, true), c.lpCoefficient, 0.0f, false);
            // The modulator moves by a few parts in 10^5 per sample at this rate.
            EXPECT_NEAR (out.getSample (0, i), expected, 1.0e-6f) << "target " << c.target << " sample " << i;
        }
    }
}

TEST (Modulation, HighPassTargetWithTheHighPassOffMovesNothingButThePhase)
{
    Processor p;
    setAll (p, { { "motion", 1.0f }, { "resonator", 1.0f }, { "time", 1.0f } });
    const auto out = processBoth (p, { 0.1f, 0.2f, 0.3f });
    EXPECT_EQ (channel (out, 0), (std::vector<float> { 0.1f, 0.2f, 0.3f }));
    EXPECT_GT (p.engineSnapshot().lfoPhase, 0.0f);
}

TEST (Modulation, WideTargetStartsFromItsClampedBottom)
{
    Processor p;
    p.prepareToPlay (eightSamplesPerCycle(), 8);
    setAll (p, { { "motion", 1.0f }, { "resonator", 4.0f } });
    const auto out = processStereo (p, constant (8, 0.6f), constant (8, -0.2f));

    // Sample 0: width -0.65 clamped to 0, so the input passes. Sample 4: width 0.65.
    EXPECT_NEAR (out.getSample (0, 0), 0.6f, 1.0e-6f);
    EXPECT_NEAR (out.getSample (1, 0), -0.2f, 1.0e-6f);
    const float w = 0.65f, mid = 0.2f, side = 0.4f * (w * 2.75f + 1.0f);
    EXPECT_NEAR (out.getSample (0, 4), std::min (1.0f, mid + side + 0.2f * w * 0.35f), 2.0e-4f);
    EXPECT_NEAR (out.getSample (1, 4), std::max (-1.0f, mid - side - 0.6f * w * 0.35f), 2.0e-4f);
}

TEST (Modulation, PhaseWrapMatchesRepeatedSubtractionAndNeverRunsAway)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    setAll (p, { { "motion", 0.3f }, { "time", 1.0f } });
    const float increment = 7.0f * twoPi / 48000.0f;
    float expected = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        processBoth (p, constant (512, 0.1f));
        float q = 512.0f * increment + expected;
        while (q >= twoPi)
            q += -twoPi;
        expected = q;
        ASSERT_EQ (p.engineSnapshot().lfoPhase, expected) << "block " << block;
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

TEST (Modulation, PrepareToPlayResetsThePhaseAndRejectsBadRates)
{
    Processor p;
    setAll (p, { { "motion", 0.5f } });
    processBoth (p, constant (100, 0.1f));
    EXPECT_GT (p.engineSnapshot().lfoPhase, 0.0f);

    for (double bad : { 0.0, -48000.0, std::nan ("") })
    {
        p.prepareToPlay (bad, 64);
        EXPECT_EQ (p.engineSnapshot().sampleRate, 44100.0);
        EXPECT_EQ (p.engineSnapshot().lfoPhase, 0.0f);
    }
    p.prepareToPlay (96000.0, 64);
    EXPECT_EQ (p.engineSnapshot().sampleRate, 96000.0);
}
