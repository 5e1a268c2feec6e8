// The engine's own maths at the places where a hand-made implementation goes wrong first: zeros,
// infinities and NaN, overflow and underflow with the tie at the bottom of the subnormals,
// arguments that need a long reduction, and the C library's special cases of pow. The expected
// values are correctly rounded results from MPFR (or exact); bench/checks compares every float the
// engine can pass each function.
#include "EngineMaths.h"
#include "FlushDenormals.h"
#include "VectorEngine.h"
#include "VectorEnginePacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
    namespace maths = engine::maths;

    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float smallestSubnormal = 0x1p-149f;

    struct Case
    {
        const char* function;
        std::function<float()> compute;
        float expected;
    };

    ::testing::AssertionResult sameBitsOrBothNaN (float actual, float expected)
    {
        std::uint32_t a, e;
        std::memcpy (&a, &actual, sizeof a);
        std::memcpy (&e, &expected, sizeof e);
        if (a == e || (actual != actual && expected != expected))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << std::hexfloat << actual << " instead of " << expected;
    }

    const std::vector<Case>& cases()
    {
        static const std::vector<Case> all {
            { "tanh(+0)", [] { return maths::tanh (0.0f); }, 0.0f },
            { "tanh(-0)", [] { return maths::tanh (-0.0f); }, -0.0f },
            { "tanh(smallest subnormal)", [] { return maths::tanh (smallestSubnormal); }, smallestSubnormal },
            { "tanh(0.5)", [] { return maths::tanh (0.5f); }, 0x1.d9353ep-2f },
            { "tanh(-3.5)", [] { return maths::tanh (-3.5f); }, -0x1.ff112cp-1f },
            { "tanh(7)", [] { return maths::tanh (7.0f); }, 0x1.ffffc8p-1f },
            { "tanh(10)", [] { return maths::tanh (10.0f); }, 1.0f },
            { "tanh(-inf)", [] { return maths::tanh (-infinity); }, -1.0f },
            { "tanh(NaN)", [] { return maths::tanh (notANumber); }, notANumber },

            { "exp2(0)", [] { return maths::exp2 (0.0f); }, 1.0f },
            { "exp2(0.5)", [] { return maths::exp2 (0.5f); }, 0x1.6a09e6p+0f },
            { "exp2(-2.25)", [] { return maths::exp2 (-2.25f); }, 0x1.ae89fap-3f },
            { "exp2(127)", [] { return maths::exp2 (127.0f); }, 0x1p127f },
            { "exp2(128)", [] { return maths::exp2 (128.0f); }, infinity },
            { "exp2(-149)", [] { return maths::exp2 (-149.0f); }, smallestSubnormal },
            { "exp2(-149.5)", [] { return maths::exp2 (-149.5f); }, smallestSubnormal },
            { "exp2(-150), a tie, to even", [] { return maths::exp2 (-150.0f); }, 0.0f },
            { "exp2(-inf)", [] { return maths::exp2 (-infinity); }, 0.0f },
            { "exp2(NaN)", [] { return maths::exp2 (notANumber); }, notANumber },

            { "exp10(1)", [] { return maths::exp10 (1.0f); }, 10.0f },
            { "exp10(10)", [] { return maths::exp10 (10.0f); }, 1.0e10f },
            { "exp10(0.9)", [] { return maths::exp10 (0.9f); }, 0x1.fc5ebcp+2f },
            { "exp10(-45)", [] { return maths::exp10 (-45.0f); }, smallestSubnormal },
            { "exp10(39)", [] { return maths::exp10 (39.0f); }, infinity },

            { "sin(-0)", [] { return maths::sin (-0.0f); }, -0.0f },
            { "sin(0.5)", [] { return maths::sin (0.5f); }, 0x1.eaee88p-2f },
            { "sin(nearest float to pi)", [] { return maths::sin (0x1.921fb6p+1f); }, -0x1.777a5cp-24f },
            { "sin(2^100)", [] { return maths::sin (0x1p100f); }, -0x1.be8edap-1f },
            { "sin(1e38)", [] { return maths::sin (1.0e38f); }, 0x1.fa73c4p-1f },
            { "sin(inf)", [] { return maths::sin (infinity); }, notANumber },

            { "pow(175, 0.5)", [] { return maths::pow (175.0f, 0.5f); }, 0x1.a751fap+3f },
            { "pow(175, 1)", [] { return maths::pow (175.0f, 1.0f); }, 175.0f },
            { "pow(4, 0.5)", [] { return maths::pow (4.0f, 0.5f); }, 2.0f },
            { "pow(NaN, 0)", [] { return maths::pow (notANumber, 0.0f); }, 1.0f },
            { "pow(1, NaN)", [] { return maths::pow (1.0f, notANumber); }, 1.0f },
            { "pow(-8, 1)", [] { return maths::pow (-8.0f, 1.0f); }, -8.0f },
            { "pow(-8, 0.5)", [] { return maths::pow (-8.0f, 0.5f); }, notANumber },
            { "pow(-0, 1)", [] { return maths::pow (-0.0f, 1.0f); }, -0.0f },
            { "pow(0, 0.5)", [] { return maths::pow (0.0f, 0.5f); }, 0.0f },
            { "pow(0, -1)", [] { return maths::pow (0.0f, -1.0f); }, infinity },
            { "pow(inf, 0.5)", [] { return maths::pow (infinity, 0.5f); }, infinity },
            { "pow(0.5, inf)", [] { return maths::pow (0.5f, infinity); }, 0.0f },
            { "pow(2, -inf)", [] { return maths::pow (2.0f, -infinity); }, 0.0f },
            { "pow(175, 200)", [] { return maths::pow (175.0f, 200.0f); }, infinity },
        };
        return all;
    }
}

TEST (EngineMaths, SpecialAndHardCasesAreCorrectlyRounded)
{
    for (const auto& c : cases())
        EXPECT_TRUE (sameBitsOrBothNaN (c.compute(), c.expected)) << c.function;
}

// Arguments whose exact results lie so near a rounding boundary that the fast forms hand them
// to the exact functions (found by a search over the fast forms).
const std::vector<float> hardTanhArguments { 0x1.1f81bp+0f, 0x1.2cbbdp+0f, -0x1.2e6cf8p+0f };
const std::vector<float> hardExp2Arguments { 0x1.076f18p-1f, 0x1.0be62ap-1f, 0x1.0f794cp-1f };

// With denormals flushed, as on the audio thread, the functions are correctly rounded for the
// flushed argument and their result is flushed in turn: a subnormal argument counts as a zero of
// its sign, and a result just below the smallest normal float that rounds up to it stays normal.
TEST (EngineMaths, FlushedDenormalsAreZerosOfTheirSign)
{
    const engine::FlushDenormals flushed;
    EXPECT_TRUE (sameBitsOrBothNaN (maths::tanh (smallestSubnormal), 0.0f));
    EXPECT_TRUE (sameBitsOrBothNaN (maths::tanh (-smallestSubnormal), -0.0f));
    EXPECT_TRUE (sameBitsOrBothNaN (maths::sin (-0x1.fffffcp-127f), -0.0f));
    EXPECT_TRUE (sameBitsOrBothNaN (maths::sin (0x1p-126f), 0x1p-126f));
    EXPECT_TRUE (sameBitsOrBothNaN (maths::exp2 (-149.0f), 0.0f));
}

// A fast form hands a lane over by leaving NaN in it.
template <typename Form>
bool handsOver (Form form, float argument)
{
    using OneLane = engine::lanes::Pack<engine::lanes::Floats1, 1>;
    float result;
    form (OneLane (argument)).store (&result);
    return result != result;
}

TEST (EngineMaths, FastFormsHandHardArgumentsOver)
{
    for (const float y : hardTanhArguments)
        EXPECT_TRUE (handsOver ([] (const auto& lanes) { return maths::settledTanh (lanes); }, y)) << std::hexfloat << y;
    for (const float t : hardExp2Arguments)
        EXPECT_TRUE (handsOver ([] (const auto& lanes) { return maths::settledExp2 (lanes); }, t)) << std::hexfloat << t;
}

// The vector engine's lanes give the exact functions' bits: where they settle, where they hand a
// lane over (hard arguments, arguments beyond the fast forms' range) and for the lanes around it.
TEST (EngineMaths, VectorFormsMatchTheExactFunctions)
{
    using Set = engine::VectorEngine::InstructionSet;
    std::vector<float> tanhArguments { 0.0f, -0.0f, 1.0e-30f, 0.25f, -0.75f, 3.0f, 6.999f, -7.0f,
                                       9.5f, 12.0f, -infinity, notANumber, 0.5f };
    tanhArguments.insert (tanhArguments.end(), hardTanhArguments.begin(), hardTanhArguments.end());
    std::vector<float> exp2Arguments { 0.0f, -2.25f, 2.25f, 0.001f, -1.5f, 101.0f, -130.0f, notANumber,
                                       1.0f, 0.5f, -0.5f, 2.0f, 0.75f };
    exp2Arguments.insert (exp2Arguments.end(), hardExp2Arguments.begin(), hardExp2Arguments.end());
    const engine::FlushDenormals kept (false);

    for (const Set set : { Set::widestAvailable, Set::baseline, Set::portable })
    {
        std::vector<float> out (tanhArguments.size());
        engine::VectorEngine::tanhOfEach (set, tanhArguments.data(), out.data(), (int) out.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE (sameBitsOrBothNaN (out[i], maths::tanh (tanhArguments[i]))) << "tanh, argument " << i;

        engine::VectorEngine::exp2OfEach (set, exp2Arguments.data(), out.data(), (int) out.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE (sameBitsOrBothNaN (out[i], maths::exp2 (exp2Arguments[i]))) << "exp2, argument " << i;
    }
}
