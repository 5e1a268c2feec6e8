// The fast engine held to the per-sample reference engine, block by block, on the engine library
// alone (no framework, so that it runs on every processor the engine is built for): two engines
// with the same raw parameter values and input must give the same audio, bit for bit, and end
// each block with the same filter memories and modulator phase.
#include "BlockRun.h"
#include "FlushDenormals.h"
#include "ReferenceEngine.h"
#include "VectorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
    using engine::RawValues;
    using Field = float RawValues::*;

    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    ::testing::AssertionResult matches (float fast, float reference)
    {
        if (sameBits (fast, reference))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << fast << " vs " << reference;
    }

    // The parameters' defaults, as a fresh processor hands them over.
    constexpr RawValues defaults { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 22000.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

    const std::pair<const char*, Field> fields[] {
        { "hp_res", &RawValues::hpRes }, { "lp_res", &RawValues::lpRes }, { "motion", &RawValues::motion },
        { "drive", &RawValues::drive }, { "wide", &RawValues::wide }, { "hp_freq", &RawValues::hpFreq },
        { "lp_freq", &RawValues::lpFreq }, { "time", &RawValues::time }, { "gain", &RawValues::gain },
        { "mix", &RawValues::mix }, { "type", &RawValues::type }, { "resonator", &RawValues::resonator }
    };

    // One engine with the state that the processor keeps for it between blocks.
    template <typename Engine>
    struct Run
    {
        Engine engine;
        float lfoPhase = 0.0f;
        engine::FilterMemories memories {};

        void process (std::vector<float>& left, std::vector<float>& right, const RawValues& raw, float sampleRate)
        {
            const engine::FlushDenormals flushed;
            float* const channels[2] = { left.data(), right.data() };
            engine::runBlock (engine, channels, (int) left.size(), raw, sampleRate, lfoPhase, memories);
        }
    };

    struct Output
    {
        std::vector<float> channels[2];
    };

    struct Pair
    {
        Run<engine::VectorEngine> fast;
        Run<engine::ReferenceEngine> reference;
        RawValues raw = defaults;
        float sampleRate;

        explicit Pair (float rate) : sampleRate (rate) {}

        // Runs one stereo block of the given input through each engine; returns both outputs.
        template <typename Input>
        std::pair<Output, Output> process (int size, Input&& sampleAt)
        {
            Output a, b;
            for (int c = 0; c < 2; ++c)
            {
                a.channels[c].resize ((size_t) size);
                for (int i = 0; i < size; ++i)
                    a.channels[c][(size_t) i] = sampleAt (c, i);
                b.channels[c] = a.channels[c];
            }
            fast.process (a.channels[0], a.channels[1], raw, sampleRate);
            reference.process (b.channels[0], b.channels[1], raw, sampleRate);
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

    // Runs blocks of the given sizes through both, changing the automation between blocks, and
    // compares every sample and the engine state after each block.
    void expectSameOutput (Pair& pair, const std::vector<int>& blockSizes, const std::string& what,
                           unsigned seed, bool automate)
    {
        NastyInput input (seed);
        std::mt19937 automation (seed + 1);

        for (size_t n = 0; n < blockSizes.size(); ++n)
        {
            const int size = blockSizes[n];
            const auto [a, b] = pair.process (size, [&input] (int, int) { return input.next(); });

            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < (size_t) size; ++i)
                {
                    const float x = a.channels[c][i], y = b.channels[c][i];
                    ASSERT_TRUE (matches (x, y)) << what << ": block " << n << " channel " << c << " sample " << i;
                }

            ASSERT_TRUE (sameBits (pair.fast.lfoPhase, pair.reference.lfoPhase)) << what;
            for (int lane = 0; lane < 4; ++lane)
            {
                ASSERT_TRUE (matches (pair.fast.memories.low[lane], pair.reference.memories.low[lane])) << what << ", filter memory " << lane;
                ASSERT_TRUE (matches (pair.fast.memories.band[lane], pair.reference.memories.band[lane])) << what << ", filter memory " << lane;
            }

            if (automate)
            {
                auto uniform = [&automation] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (automation); };
                pair.raw.drive = uniform (0.0f, 1.0f);
                pair.raw.motion = uniform (-1.0f, 1.0f);
                pair.raw.hpFreq = uniform (0.0f, 3000.0f);
                pair.raw.lpFreq = uniform (250.0f, 22000.0f);
                pair.raw.wide = uniform (0.0f, 1.0f);
                pair.raw.time = uniform (-1.0f, 1.0f);
                if (n % 4 == 2)
                    pair.raw.lpFreq = 200.0f; // a closed block now and then
            }
        }
    }

    struct Setting
    {
        const char* name;
        RawValues values;
    };

    RawValues with (std::initializer_list<std::pair<Field, float>> changes)
    {
        RawValues raw = defaults;
        for (const auto& [field, value] : changes)
            raw.*field = value;
        return raw;
    }

    using R = RawValues;
    const std::vector<Setting> settings {
        { "busy", with ({ { &R::hpFreq, 180.0f }, { &R::lpFreq, 4000.0f }, { &R::hpRes, 0.5f }, { &R::lpRes, 0.7f }, { &R::gain, 3.0f }, { &R::mix, 0.9f }, { &R::wide, 0.4f }, { &R::drive, 0.7f }, { &R::motion, 0.6f }, { &R::time, 0.3f } }) },
        { "extreme", with ({ { &R::hpFreq, 2500.0f }, { &R::lpFreq, 2600.0f }, { &R::hpRes, 1.0f }, { &R::lpRes, 1.0f }, { &R::gain, 18.0f }, { &R::mix, 0.5f }, { &R::wide, 1.0f }, { &R::drive, 1.0f }, { &R::motion, -1.0f }, { &R::time, 1.0f } }) },
        { "gentle", with ({ { &R::hpFreq, 0.02f }, { &R::lpFreq, 21000.0f }, { &R::gain, -18.0f }, { &R::drive, 0.00011f }, { &R::motion, 0.00005f }, { &R::mix, 0.0f } }) },
        { "modulator off, one filter", with ({ { &R::lpFreq, 900.0f }, { &R::lpRes, 0.9f }, { &R::drive, 0.4f } }) },
        { "closed", with ({ { &R::lpFreq, 200.0f }, { &R::wide, 0.7f }, { &R::motion, 0.8f }, { &R::drive, 0.5f } }) },
    };

    // Odd sizes, sizes around the groups and batches of the vector code, and long blocks.
    const std::vector<int> blockSizes { 1, 7, 64, 255, 256, 257, 513, 33, 1500, 2 };

    void runEveryCombination (float sampleRate)
    {
        for (int type = 0; type < 7; ++type)
            for (int target = 0; target < 5; ++target)
                for (const auto& setting : settings)
                {
                    Pair pair (sampleRate);
                    pair.raw = setting.values;
                    pair.raw.type = (float) type;
                    pair.raw.resonator = (float) target;

                    const auto what = "type " + std::to_string (type) + ", target " + std::to_string (target) + ", " + setting.name;
                    expectSameOutput (pair, blockSizes, what, (unsigned) (type * 100 + target * 10), false);
                    expectSameOutput (pair, blockSizes, what + " (automated)", (unsigned) (type * 7 + target), true);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
    }

    // Runs a test body with each variant of the vector code: for the widest instruction set
    // available, for the platform's baseline and the portable code.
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

TEST (EngineOracle, MatchesTheReferenceForEveryTypeTargetAndSetting)
{
    withEachInstructionSet ([] { runEveryCombination (48000.0f); });
}

TEST (EngineOracle, MatchesTheReferenceAtOtherSampleRates)
{
    withEachInstructionSet ([] {
        for (const float rate : { 22050.0f, 96000.0f, 8.0f })
        {
            SCOPED_TRACE (rate);
            Pair pair (rate);
            pair.raw = settings[0].values;
            expectSameOutput (pair, blockSizes, "Braids, busy", 5u, true);
        }
    });
}

TEST (EngineOracle, MatchesTheReferenceWithCorruptRawParameterValues)
{
    const float corrupt[] = { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f, 3.0e9f, -0.0f };

    withEachInstructionSet ([&corrupt] {
        for (const auto& [id, field] : fields)
            for (const float value : corrupt)
                for (const int target : { 0, 3, 4 })
                {
                    Pair pair (48000.0f);
                    pair.raw = settings[0].values;
                    pair.raw.type = 2.0f;
                    pair.raw.resonator = (float) target;
                    pair.raw.*field = value;
                    expectSameOutput (pair, { 300, 17 }, std::string (id) + " = " + std::to_string (value), 11u, false);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
    });
}

// The drive stage alone (filters and width off, full wet) over every input level at every
// hundredth of the drive: the tanh of "Braids Overdrive" in the fast engine's lanes, with its rare
// hand-overs to the exact function, against the exact function itself.
TEST (EngineOracle, BraidsOverdriveMatchesTheReferenceAtEveryDrive)
{
    withEachInstructionSet ([] {
        constexpr int size = 4096;
        for (int step = 0; step <= 100; ++step)
        {
            Pair pair (48000.0f);
            pair.raw.drive = (float) step / 100.0f;
            // -1 to 1 over the two channels
            const auto [a, b] = pair.process (size, [] (int c, int i) { return (float) (i + c * size) / (float) size - 1.0f; });

            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < (size_t) size; ++i)
                    ASSERT_TRUE (matches (a.channels[c][i], b.channels[c][i])) << "drive " << pair.raw.drive << ", sample " << i;
        }
    });
}

// One sound everywhere: the same input and settings give the same output bits on every processor,
// compiler and C library. A fingerprint of the output of every type, target and setting over an
// input made with integer arithmetic alone (no random distribution of the standard library, whose
// algorithms differ between libraries), held to the value this build gives on x86-64: an ARM64
// build under emulation, a clang build or one on another Debian release must give the same. The
// value changes only with a deliberate change of the sound, which then says so in the changelog.
namespace
{
    constexpr std::uint64_t fingerprintOfTheSound = 0x67518d1009158233u;

    // Full-scale noise from a linear congruential generator, exactly representable, with silent
    // stretches for the runaway guard and a NaN now and then.
    float portableNoise (std::uint32_t& state)
    {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t pick = state >> 24;
        if (pick < 3)
            return notANumber;
        if (pick < 40)
            return 0.0f;
        return (float) ((std::int32_t) (state >> 8) - (1 << 23)) * 0x1p-23f * 1.25f;
    }

    // FNV-1a over the bits of every sample.
    void addToFingerprint (std::uint64_t& hash, const std::vector<float>& samples)
    {
        for (const float x : samples)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            for (int byte = 0; byte < 4; ++byte)
                hash = (hash ^ ((bits >> (8 * byte)) & 0xffu)) * 0x100000001b3u;
        }
    }
}

TEST (EngineOracle, SoundIsTheSameOnEveryPlatform)
{
    std::uint64_t fingerprint = 0xcbf29ce484222325u;
    std::uint32_t noise = 1u;
    for (int type = 0; type < 7; ++type)
        for (int target = 0; target < 5; ++target)
            for (const auto& setting : settings)
            {
                Pair pair (48000.0f);
                pair.raw = setting.values;
                pair.raw.type = (float) type;
                pair.raw.resonator = (float) target;
                for (const int size : { 256, 257, 511 })
                {
                    const auto [fast, reference] = pair.process (size, [&noise] (int, int) { return portableNoise (noise); });
                    for (int c = 0; c < 2; ++c)
                        addToFingerprint (fingerprint, reference.channels[c]);
                }
            }
    EXPECT_EQ (fingerprint, fingerprintOfTheSound) << std::hex << "fingerprint 0x" << fingerprint;
}
