/*
 * Tests of the processor's block entry point, driven through the processor_support helpers. Each
 * test builds a fresh Processor, sets parameters by plain or raw value, runs one or more blocks,
 * and checks the output buffer, the filter memories or the engine snapshot. The tests cover: the
 * early return for too few channels or samples, clearing of extra channels, input limiting,
 * closing and bypass thresholds of the filters, the mix, gain and width stages, the runaway guard,
 * and random or corrupt inputs that must still give finite output within ±1. Several tests depend
 * on state left by an earlier block of the same processor, so block order inside a test matters.
 */
#include "ProcessorSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace processor_support;

namespace
{
    // Results of a handful of single-precision operations on values up to 1.
    constexpr float tolerance = 1.0e-6f;

    // Uses EXPECT rather than ASSERT so that every nonzero sample of the channel is reported with
    // its index, not just the first.
    void expectAllZero (const juce::AudioBuffer<float>& b, int channel)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            EXPECT_EQ (b.getSample (channel, i), 0.0f) << "channel " << channel << " sample " << i;
    }

    // Leaves both filters active with a high low-pass resonance, so later checks start from
    // nonzero filter memories. ASSERT_FALSE returns only from this helper, though the failure is
    // still recorded for the test.
    void primeFilters (Processor& p)
    {
        setAll (p, { { "hp_freq", 300.0f }, { "lp_freq", 2000.0f }, { "lp_res", 0.9f } });
        processBoth (p, { 0.9f, -0.7f, 0.5f, 0.3f });
        ASSERT_FALSE (filterMemoriesAreZero (p));
    }
}

TEST (BlockProcessor, TooFewChannelsOrSamplesChangeNothing)
{
    Processor p;
    p.prepareToPlay (48000.0, 64);
    setAll (p, { { "motion", 0.7f }, { "hp_freq", 500.0f }, { "drive", 1.0f } });
    // A prior block with motion, high-pass and drive makes the snapshot nonzero, so the equality
    // checks below show that the rejected blocks left that state untouched.
    processBoth (p, constant (32, 0.4f));
    const auto before = p.engineSnapshot();

    // Values run from -7 up to 38, far outside ±1, so any processing would limit them; an
    // unchanged copy proves the mono block was skipped.
    juce::AudioBuffer<float> mono (1, 16);
    for (int i = 0; i < 16; ++i)
        mono.setSample (0, i, 3.0f * (float) i - 7.0f);
    const juce::AudioBuffer<float> monoCopy (mono);
    juce::MidiBuffer midi;
    p.processBlock (mono, midi);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (mono.getSample (0, i), monoCopy.getSample (0, i));
    EXPECT_EQ (p.engineSnapshot(), before);

    // Two channels but zero samples must also leave the modulator and filters as they were.
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    EXPECT_EQ (p.engineSnapshot(), before);
}

TEST (BlockProcessor, ChannelsBeyondTheSecondAreCleared)
{
    Processor p;
    // All four channels hold 0.25; defaults leave the first two unchanged, so zeros in channels 2
    // and 3 can only come from clearing.
    juce::AudioBuffer<float> buffer (4, 8);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 8; ++i)
            buffer.setSample (c, i, 0.25f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getSample (0, 3), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 7), 0.25f);
    expectAllZero (buffer, 2);
    expectAllZero (buffer, 3);
}

TEST (BlockProcessor, DefaultsPassTheInputLimited)
{
    Processor p;
    // With default settings the path only limits: values clamp to ±1, NaN and both infinities
    // become 0, and the tiny 1e-30 passes as it is rather than being flushed to zero.
    const std::vector<float> in { 0.5f, 1.7f, -3.0f, notANumber, infinity, -infinity, -0.25f, 1.0e-30f };
    const std::vector<float> expected { 0.5f, 1.0f, -1.0f, 0.0f, 0.0f, 0.0f, -0.25f, 1.0e-30f };
    const auto out = processStereo (p, in, in);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ (out.getSample (c, (int) i), expected[i]) << "channel " << c << " sample " << i;
}

TEST (BlockProcessor, ClosedBlocksAreSilentAtEveryMixAndZeroAllMemories)
{
    // Each closer shuts a filter: lp_freq at 200, hp_freq at 21999 and at 22000. Output must be
    // silent even at mix 0, so closing mutes the dry path too, and the primed memories must be
    // zeroed.
    const struct
    {
        const char* id;
        float value;
    } closers[] = {
        { "lp_freq", 200.0f },
        { "hp_freq", 21999.0f },
        { "hp_freq", 22000.0f },
    };

    for (const auto& closer : closers)
        for (float mix : { 1.0f, 0.5f, 0.0f })
        {
            SCOPED_TRACE (testing::Message() << closer.id << " " << closer.value << " mix " << mix);
            Processor p;
            primeFilters (p);
            setAll (p, { { "mix", mix }, { "wide", 0.8f } });
            setRaw (p, closer.id, closer.value);
            const auto out = processStereo (p, { 0.5f, -0.9f, 0.1f }, { 0.2f, 0.3f, -1.0f });
            expectAllZero (out, 0);
            expectAllZero (out, 1);
            EXPECT_TRUE (filterMemoriesAreZero (p));
        }

    // At 200.02, just above the 200 closer, the low-pass stays open and sound passes, which puts
    // the closing point between the two values.
    Processor justOpen;
    setRaw (justOpen, "lp_freq", 200.02f);
    const auto out = processBoth (justOpen, constant (8, 0.5f));
    EXPECT_NE (out.getSample (0, 7), 0.0f);
}

TEST (BlockProcessor, FilterThresholdsBypassAtTheOpenEnds)
{
    // hp_freq 0.01 skips the high-pass, 0.02 runs it at the 10 Hz coefficient; lp_freq 21999 skips the low-pass.
    Processor skipped;
    setRaw (skipped, "hp_freq", 0.01f);
    setRaw (skipped, "lp_freq", 21999.0f);
    const auto passed = processBoth (skipped, constant (4, 0.5f));
    EXPECT_EQ (channel (passed, 0), constant (4, 0.5f));
    EXPECT_TRUE (filterMemoriesAreZero (skipped));

    Processor running, atTenHertz;
    setRaw (running, "hp_freq", 0.02f);
    setPlain (atTenHertz, "hp_freq", 10.0f);
    // Compared sample for sample against a processor set to a plain 10 Hz, and required to differ
    // from the input, so the high-pass really ran.
    const auto filtered = channel (processBoth (running, constant (4, 0.5f)), 0);
    EXPECT_NE (filtered, constant (4, 0.5f));
    EXPECT_EQ (filtered, channel (processBoth (atTenHertz, constant (4, 0.5f)), 0));
}

TEST (BlockProcessor, MixZeroReturnsTheLimitedInputWhileTheFiltersKeepRunning)
{
    Processor p;
    // Gain, drive, fold and both filters with full high-pass resonance touch only the wet path. At
    // mix 0 the output is the limited input exactly (NaN to 0, -2 to -1, 5 to 1), yet the filter
    // memories still move.
    setAll (p, { { "mix", 0.0f }, { "gain", 12.0f }, { "drive", 0.9f }, { "type", engine::warpsFold }, { "hp_freq", 400.0f }, { "lp_freq", 1200.0f }, { "hp_res", 1.0f } });
    const std::vector<float> in { 0.3f, -2.0f, notANumber, 0.75f, 5.0f };
    const auto out = processBoth (p, in);
    EXPECT_EQ (channel (out, 1), (std::vector<float> { 0.3f, -1.0f, 0.0f, 0.75f, 1.0f }));
    EXPECT_FALSE (filterMemoriesAreZero (p));
}

TEST (BlockProcessor, GainActsOnTheWetPathBeforeTheShaper)
{
    Processor p;
    // 18 dB is a factor of about 7.943: 0.2 becomes about 1.59, which the clean type limits to
    // exactly 1, while 0.05 becomes about 0.397 and passes linearly.
    setAll (p, { { "gain", 18.0f }, { "type", engine::clean }, { "drive", 1.0f } });
    const auto out = processBoth (p, { 0.2f, 0.05f });
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
    EXPECT_NEAR (out.getSample (0, 1), 0.05f * 7.9432823f, tolerance); // 18 dB

    // At mix 0 the gain no longer applies, so the dry 0.05 returns unchanged.
    setPlain (p, "mix", 0.0f);
    EXPECT_EQ (processBoth (p, { 0.05f }).getSample (0, 0), 0.05f);
}

TEST (BlockProcessor, RunawayGuardSilencesOutputThatAppearsFromSilence)
{
    Processor p;
    // Warps fold at full drive turns 0 into 0.65·7/9 ≈ 0.506, so silent input would otherwise
    // produce sound. The guard keeps the silent samples at zero, while the 0.001 sample passes at
    // about 0.503.
    setAll (p, { { "type", engine::warpsFold }, { "drive", 1.0f } });
    const auto out = processBoth (p, { 0.0f, 0.001f, 0.0f });
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_NEAR (out.getSample (0, 1), 0.503f, 5.0e-4f);
    EXPECT_EQ (out.getSample (1, 2), 0.0f);
}

TEST (BlockProcessor, RunawayGuardClearsOnlyTheChannelWhereItFires)
{
    Processor p;
    setAll (p, { { "type", engine::warpsFold }, { "drive", 1.0f }, { "hp_freq", 20.0f }, { "lp_freq", 5000.0f } });
    // Eight samples of 0.8 through the fold and both filters charge the memories of both channels.
    processStereo (p, constant (8, 0.8f), constant (8, 0.8f));

    // The left channel falls silent while its filters still ring at about -0.35, so its guard
    // fires; the right one keeps playing.
    const auto out = processStereo (p, { 0.0f }, { 0.8f });
    // The left output is zero and its high-pass low and low-pass band memories are cleared, while
    // the right low-pass memory survives, so the guard acts per channel.
    EXPECT_EQ (out.getSample (0, 0), 0.0f);
    EXPECT_LT (out.getSample (1, 0), -0.25f);
    const auto e = p.engineSnapshot();
    EXPECT_EQ (e.highPass[0].low, 0.0f);
    EXPECT_EQ (e.lowPass[0].band, 0.0f);
    EXPECT_NE (e.lowPass[1].low, 0.0f);
}

TEST (BlockProcessor, WidthStageExamples)
{
    const struct
    {
        float wide, l, r, outL, outR;
    } cases[] = {
        { 1.0f, 1.0f, 0.0f, 1.0f, -1.0f },
        { 1.0f, 0.5f, 0.5f, 0.325f, 0.325f },
        { 1.0f, 0.5f, -0.5f, 1.0f, -1.0f },
        { 0.0f, 0.3f, -0.7f, 0.3f, -0.7f },
        { 0.5f, 0.4f, 0.1f, 0.58875f, -0.17625f },
    };

    // Each case must hold at mix 1 and mix 0 alike, so width acts after dry and wet are combined.
    // At wide 0 the input passes unchanged. At wide 1 a hard-left signal and a pure side one (0.5,
    // -0.5) both reach full scale with opposite signs, while a centred 0.5 falls to 0.325.
    for (float mix : { 1.0f, 0.0f })
        for (const auto& c : cases)
        {
            Processor p;
            setAll (p, { { "wide", c.wide }, { "mix", mix } });
            const auto out = processStereo (p, { c.l }, { c.r });
            EXPECT_NEAR (out.getSample (0, 0), c.outL, tolerance) << "wide " << c.wide << " mix " << mix;
            EXPECT_NEAR (out.getSample (1, 0), c.outR, tolerance) << "wide " << c.wide << " mix " << mix;
        }
}

TEST (BlockProcessor, OutputIsAlwaysFiniteAndWithinFullScale)
{
    // Seed 42 makes the 300 trials repeatable; trials cycle through 22050, 96000 and 8000 Hz.
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const float nasty[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f, 1.0e-40f, -1.0e-44f, 0.0f, -0.0f, 1.0f, -1.0f };

    for (int trial = 0; trial < 300; ++trial)
    {
        Processor p;
        p.prepareToPlay (trial % 3 == 0 ? 22050.0 : (trial % 3 == 1 ? 96000.0 : 8000.0), 256);
        // One parameter in five goes to an end of its range (0 or 1, evenly split); the rest take
        // a uniform normalised value.
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (unit (rng) < 0.2f ? (unit (rng) < 0.5f ? 0.0f : 1.0f) : unit (rng));

        for (int block = 0; block < 4; ++block)
        {
            // Four blocks of 97 samples each run on one processor, so modulator and filter state
            // carry across blocks.
            std::vector<float> l (97), r (97);
            for (size_t i = 0; i < l.size(); ++i)
            {
                // One sample in ten is a special value (NaN, infinities, ±1e30, subnormals, signed
                // zeros, ±1); the rest are uniform in [-3, 3).
                l[i] = unit (rng) < 0.1f ? nasty[rng() % std::size (nasty)] : (unit (rng) - 0.5f) * 6.0f;
                r[i] = unit (rng) < 0.1f ? nasty[rng() % std::size (nasty)] : (unit (rng) - 0.5f) * 6.0f;
            }
            const auto out = processStereo (p, l, r);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float y = out.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= 1.0f) << "trial " << trial << " value " << y;
                }
        }
    }
}

TEST (BlockProcessor, CorruptRawParameterValuesNeverReachTheOutput)
{
    const float corrupt[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f, 3.0e9f };
    for (const char* id : allParameterIDs)
    {
        for (float value : corrupt)
        {
            // A fresh processor runs with both filters, motion, drive and width on; one parameter
            // at a time then gets a raw non-finite or huge value, and both the output and the
            // modulator phase must stay finite.
            Processor p;
            setAll (p, { { "hp_freq", 100.0f }, { "lp_freq", 3000.0f }, { "motion", 0.5f }, { "drive", 0.5f }, { "wide", 0.5f } });
            setRaw (p, id, value);
            const auto out = processStereo (p, { 0.5f, -0.5f, 0.9f, 0.0f }, { -0.1f, 0.7f, 0.0f, 1.0f });
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i)) && std::abs (out.getSample (c, i)) <= 1.0f)
                        << id << " = " << value;
            EXPECT_TRUE (std::isfinite (p.engineSnapshot().lfoPhase)) << id << " = " << value;
        }
    }
}

TEST (BlockProcessor, PrepareToPlayZeroesTheEngineAndTakesOnlyFinitePositiveRates)
{
    // An infinite rate used to be taken as it came, leaving the engine's state non-finite.
    const struct
    {
        double rate;
        double expected;
    } cases[] = {
        { 0.0, 44100.0 },
        { -48000.0, 44100.0 },
        { std::numeric_limits<double>::quiet_NaN(), 44100.0 },
        { std::numeric_limits<double>::infinity(), 44100.0 },
        { -std::numeric_limits<double>::infinity(), 44100.0 },
        { 96000.0, 96000.0 },
        { 1.0e12, 1.0e12 },
    };

    for (const auto& c : cases)
    {
        Processor p;
        setPlain (p, "motion", 0.5f);
        primeFilters (p);
        // Shows the phase moved before the reset, so the zero afterwards proves prepareToPlay
        // cleared it.
        ASSERT_GT (p.engineSnapshot().lfoPhase, 0.0f);

        // The snapshot must hold the accepted rate with a zero phase and zeroed memories. Zero,
        // negative, NaN and infinite rates fall back to 44100, while even 1e12 is kept.
        p.prepareToPlay (c.rate, 64);
        EXPECT_EQ (p.engineSnapshot(), (Processor::EngineSnapshot { c.expected, 0.0f, {}, {} })) << c.rate;
    }
}
