#include "ProcessorSupport.h"
#include "VectorEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <string>

using namespace processor_support;

// processBlock runs a restructured engine (chunked vector passes, both channels' filters side by
// side); processBlockReference runs the straightforward per-sample chain. Two processors with the
// same settings and input, one through each, must produce the same audio and end in the same state.
namespace
{
    // The fast path computes the tanh of "Braids Overdrive" itself, following the recipe of glibc's
    // tanhf on x86-64 (releases up to 2.40; bench/TanhCheck.cpp compares every input): there every
    // type must match to the bit. Another library may round a unit or two in the last place
    // differently, which the filters carry on with a gain of a few.
#if defined(__GLIBC__) && defined(__x86_64__) && __GLIBC__ == 2 && __GLIBC_MINOR__ <= 40
    constexpr bool libraryTanhIsTheEngineRecipe = true;
#else
    constexpr bool libraryTanhIsTheEngineRecipe = false;
#endif
    constexpr float braidsTolerance = libraryTanhIsTheEngineRecipe ? 0.0f : 1.0e-6f;
    constexpr int braidsUlpTolerance = libraryTanhIsTheEngineRecipe ? 0 : 4;

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    // Bit for bit where the tolerance is 0, within it otherwise.
    ::testing::AssertionResult matches (float fast, float reference, float tolerance)
    {
        if (tolerance == 0.0f ? sameBits (fast, reference) : std::abs (fast - reference) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << fast << " vs " << reference;
    }

    struct Pair
    {
        Processor fast, reference;

        explicit Pair (double sampleRate)
        {
            fast.prepareToPlay (sampleRate, 512);
            reference.prepareToPlay (sampleRate, 512);
        }

        void set (const char* id, float plainValue)
        {
            setPlain (fast, id, plainValue);
            setPlain (reference, id, plainValue);
        }

        void setCorrupt (const char* id, float rawValue)
        {
            setRaw (fast, id, rawValue);
            setRaw (reference, id, rawValue);
        }

        // Runs one stereo block of the given input through each engine; returns both outputs.
        template <typename Input>
        std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> process (int size, Input&& sampleAt)
        {
            juce::AudioBuffer<float> a (2, size), b (2, size);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                {
                    const float x = sampleAt (c, i);
                    a.setSample (c, i, x);
                    b.setSample (c, i, x);
                }

            juce::MidiBuffer midi;
            fast.processBlock (a, midi);
            reference.processBlockReference (b);
            return { std::move (a), std::move (b) };
        }
    };

    // Noise with everything a host or an upstream plug-in might hand over now and then.
    class NastyInput
    {
    public:
        explicit NastyInput (unsigned seed) : random (seed) {}

        float next()
        {
            const int pick = std::uniform_int_distribution<int> (0, 99) (random);
            switch (pick)
            {
                case 0: return notANumber;
                case 1: return infinity;
                case 2: return -infinity;
                case 3: return 1.0e30f;
                case 4: return -3.0e9f;
                case 5: return 1.0e-40f; // denormal
                case 6: return -1.0e-39f; // denormal
                case 7: return 1.0f;
                case 8: return -1.0f;
                default: break;
            }
            // Silent stretches let the runaway guard fire while the filters still ring.
            if (pick < 20)
                return 0.0f;
            return std::uniform_real_distribution<float> (-1.5f, 1.5f) (random);
        }

    private:
        std::mt19937 random;
    };

    std::string describe (int type, int target, const char* setting, int block)
    {
        return "type " + std::to_string (type) + ", target " + std::to_string (target) + ", " + setting
            + ", block " + std::to_string (block);
    }

    // The largest difference seen between the two engines' outputs, reported by the tests.
    float largestDifference = 0.0f;

    // Runs blocks of the given sizes through both, changing the automation between blocks, and
    // compares every sample and the engine state after each block.
    void expectSameOutput (Pair& pair, const std::vector<int>& blockSizes, float tolerance, const std::string& what,
                           unsigned seed, bool automate)
    {
        NastyInput input (seed);
        std::mt19937 automation (seed + 1);

        for (size_t n = 0; n < blockSizes.size(); ++n)
        {
            const int size = blockSizes[n];
            const auto [a, b] = pair.process (size, [&input] (int, int) { return input.next(); });

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                {
                    const float x = a.getSample (c, i), y = b.getSample (c, i);
                    ASSERT_TRUE (matches (x, y, tolerance)) << what << ": block " << n << " channel " << c << " sample " << i;
                    largestDifference = std::max (largestDifference, std::abs (x - y));
                }

            const auto f = pair.fast.engineSnapshot(), r = pair.reference.engineSnapshot();
            ASSERT_TRUE (sameBits (f.lfoPhase, r.lfoPhase)) << what;
            for (int c = 0; c < 2; ++c)
            {
                ASSERT_TRUE (matches (f.highPass[c].low, r.highPass[c].low, tolerance)) << what << ", high-pass memory";
                ASSERT_TRUE (matches (f.highPass[c].band, r.highPass[c].band, tolerance)) << what << ", high-pass memory";
                ASSERT_TRUE (matches (f.lowPass[c].low, r.lowPass[c].low, tolerance)) << what << ", low-pass memory";
                ASSERT_TRUE (matches (f.lowPass[c].band, r.lowPass[c].band, tolerance)) << what << ", low-pass memory";
            }

            if (automate)
            {
                auto uniform = [&automation] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (automation); };
                pair.set ("drive", uniform (0.0f, 1.0f));
                pair.set ("motion", uniform (-1.0f, 1.0f));
                pair.set ("hp_freq", uniform (0.0f, 3000.0f));
                pair.set ("lp_freq", uniform (250.0f, 22000.0f));
                pair.set ("wide", uniform (0.0f, 1.0f));
                pair.set ("time", uniform (-1.0f, 1.0f));
                if (n % 4 == 2)
                    pair.set ("lp_freq", 200.0f); // a closed block now and then
            }
        }
    }

    struct Setting
    {
        const char* name;
        std::vector<std::pair<const char*, float>> values;
    };

    const std::vector<Setting> settings {
        { "busy", { { "hp_freq", 180.0f }, { "lp_freq", 4000.0f }, { "hp_res", 0.5f }, { "lp_res", 0.7f }, { "gain", 3.0f }, { "mix", 0.9f }, { "wide", 0.4f }, { "drive", 0.7f }, { "motion", 0.6f }, { "time", 0.3f } } },
        { "extreme", { { "hp_freq", 2500.0f }, { "lp_freq", 2600.0f }, { "hp_res", 1.0f }, { "lp_res", 1.0f }, { "gain", 18.0f }, { "mix", 0.5f }, { "wide", 1.0f }, { "drive", 1.0f }, { "motion", -1.0f }, { "time", 1.0f } } },
        { "gentle", { { "hp_freq", 0.02f }, { "lp_freq", 21000.0f }, { "gain", -18.0f }, { "drive", 0.00011f }, { "motion", 0.00005f }, { "mix", 0.0f } } },
        { "modulator off, one filter", { { "lp_freq", 900.0f }, { "lp_res", 0.9f }, { "drive", 0.4f }, { "motion", 0.0f } } },
        { "closed", { { "lp_freq", 200.0f }, { "wide", 0.7f }, { "motion", 0.8f }, { "drive", 0.5f } } },
    };

    // Odd sizes, sizes around the chunk length and one block longer than several chunks.
    const std::vector<int> blockSizes { 1, 7, 64, 255, 256, 257, 513, 33, 1500, 2 };

    void runEveryCombination (double sampleRate)
    {
        for (int type = 0; type < 7; ++type)
            for (int target = 0; target < 5; ++target)
                for (const auto& setting : settings)
                {
                    Pair pair (sampleRate);
                    for (const auto& [id, value] : setting.values)
                        pair.set (id, value);
                    pair.set ("type", (float) type);
                    pair.set ("resonator", (float) target);

                    const float tolerance = type == 0 ? braidsTolerance : 0.0f;
                    const auto what = describe (type, target, setting.name, 0);
                    expectSameOutput (pair, blockSizes, tolerance, what, (unsigned) (type * 100 + target * 10), false);
                    expectSameOutput (pair, blockSizes, tolerance, what + " (automated)", (unsigned) (type * 7 + target), true);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
    }

    // Runs a test body with each variant of the vector code: for the widest instruction set
    // available (AVX2 here), for the baseline (SSE2) and the portable code.
    template <typename Body>
    void withEachInstructionSet (Body body)
    {
        using Set = engine::VectorEngine::InstructionSet;
        for (const auto& [set, name] : { std::pair { Set::widestAvailable, "widest instruction set available" },
                                         std::pair { Set::baseline, "baseline instruction set" },
                                         std::pair { Set::portable, "portable code" } })
        {
            SCOPED_TRACE (name);
            engine::VectorEngine::useInstructionSet (set);
            body();
        }
        engine::VectorEngine::useInstructionSet (Set::widestAvailable);
    }
}

TEST (FastPathOracle, MatchesTheReferenceForEveryTypeTargetAndSetting)
{
    largestDifference = 0.0f;
    withEachInstructionSet ([] { runEveryCombination (48000.0); });
    std::cout << "Largest output difference, fast path against reference: " << largestDifference << '\n';
    RecordProperty ("largest_difference", std::to_string (largestDifference));
}

TEST (FastPathOracle, MatchesTheReferenceAtOtherSampleRates)
{
    withEachInstructionSet ([] {
        for (const double rate : { 22050.0, 96000.0, 8.0 })
        {
            SCOPED_TRACE (rate);
            Pair pair (rate);
            for (const auto& [id, value] : settings[0].values)
                pair.set (id, value);
            expectSameOutput (pair, blockSizes, braidsTolerance, "Braids, busy", 5u, true);
        }
    });
}

TEST (FastPathOracle, MatchesTheReferenceWithCorruptRawParameterValues)
{
    const float corrupt[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f, 3.0e9f, -0.0f };

    withEachInstructionSet ([&corrupt] {
        for (const char* id : allParameterIDs)
            for (const float value : corrupt)
                for (const int target : { 0, 3, 4 })
                {
                    Pair pair (48000.0);
                    for (const auto& [settingId, settingValue] : settings[0].values)
                        pair.set (settingId, settingValue);
                    pair.set ("type", 2.0f);
                    pair.set ("resonator", (float) target);
                    pair.setCorrupt (id, value);
                    // A corrupt "type" may select "Braids Overdrive", with its own tanh.
                    const float tolerance = std::string (id) == "type" ? braidsTolerance : 0.0f;
                    expectSameOutput (pair, { 300, 17 }, tolerance, std::string (id) + " = " + std::to_string (value), 11u, false);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
    });
}

// The drive stage alone (filters and width off, full wet): how far the fast path's tanh is from the
// C library's, over every input level and drive the curve sees: not at all where the library is
// the recipe the engine follows, within a few units in the last place elsewhere.
TEST (FastPathOracle, BraidsTanhMatchesTheLibrary)
{
    withEachInstructionSet ([] {
        constexpr int size = 4096;
        int worstUlps = 0;
        float worstAbs = 0.0f;

        for (int step = 0; step <= 100; ++step)
        {
            Pair pair (48000.0);
            pair.set ("drive", (float) step / 100.0f);
            // -1 to 1 over the two channels
            const auto [a, b] = pair.process (size, [] (int c, int i) { return (float) (i + c * size) / (float) size - 1.0f; });

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                {
                    const float x = a.getSample (c, i), y = b.getSample (c, i);
                    std::int32_t xb, yb;
                    std::memcpy (&xb, &x, sizeof x);
                    std::memcpy (&yb, &y, sizeof y);
                    worstUlps = std::max (worstUlps, std::abs (xb - yb));
                    worstAbs = std::max (worstAbs, std::abs (x - y));
                }
        }

        RecordProperty ("worst_ulps", worstUlps);
        std::cout << "Braids Overdrive, fast path against tanhf: worst " << worstUlps << " ulp, " << worstAbs << " absolute\n";
        EXPECT_LE (worstUlps, braidsUlpTolerance);
        EXPECT_LE (worstAbs, braidsTolerance);
    });
}
