// The formulas that both signal engines compile from this one text (constants, choice indices,
// limits, the modulator, the drive curves, the filter step, the width stage and the block
// settings), in plain C++ with its standard library only, so that each can run in a vector loop.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

// The per-sample formulas are forced into the loops that call them, where the compiler can turn a
// whole loop into vector code.
#if defined(_MSC_VER)
#define DUZOZOD_ALWAYS_INLINE __forceinline
#else
#define DUZOZOD_ALWAYS_INLINE inline __attribute__ ((always_inline))
#endif

namespace engine
{
    // Decimal constants of the audio path, each held as the nearest single-precision value.
    constexpr float twoPi = 6.2831855f;
    constexpr float maxCoefficient = 0.72f;
    constexpr float filterMemoryLimit = 2.0f;
    constexpr float highPassOnAbove = 0.01f;
    constexpr float lowPassOnBelow = 21999.0f;
    constexpr float closedAtLowPassOrBelow = 200.01f;
    constexpr float closedAtHighPassOrAbove = 21999.0f;
    constexpr float modulatorActiveAbove = 0.0001f;
    constexpr float driveBypassThreshold = 0.0001f;
    constexpr float runawayDryBelow = 1.0e-7f;
    constexpr float runawayWetAbove = 0.25f;
    constexpr float slowestRateHz = 0.04f;
    constexpr float fastestRateHz = 7.0f;
    constexpr float modulationOctaves = 2.25f;
    constexpr float driveModulationDepth = 0.55f;
    constexpr float widthModulationDepth = 0.65f;
    constexpr float widthSideBoost = 2.75f;
    constexpr float widthCrossfeed = 0.35f;

    // The "TYPE" choice's indices, in the order of its list.
    enum DriveType : int
    {
        braidsOverdrive = 0,
        plaitsOverdrive,
        warpsSaturation,
        warpsFold,
        vcfClip,
        plaitsShape,
        clean
    };

    // The "LFO" choice's indices: what the modulator moves.
    enum ModulationTarget : int
    {
        targetBothFilters = 0,
        targetHighPass,
        targetLowPass,
        targetDrive,
        targetWidth
    };

    //==============================================================================
    // Lane operations: what the formulas need beyond arithmetic and comparison, for plain floats.
    // The vector engine's lane types (whole registers of floats) answer to the same names, so
    // one text of a formula serves both engines.

    // The float's bit pattern as a signed integer, and back.
    DUZOZOD_ALWAYS_INLINE std::int32_t bitsOf (float x) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    DUZOZOD_ALWAYS_INLINE float floatOfBits (std::int32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    DUZOZOD_ALWAYS_INLINE float select (bool condition, float whenTrue, float whenFalse) noexcept
    {
        return condition ? whenTrue : whenFalse;
    }

    DUZOZOD_ALWAYS_INLINE std::int32_t select (bool condition, std::int32_t whenTrue, std::int32_t whenFalse) noexcept
    {
        return condition ? whenTrue : whenFalse;
    }

    // Conversion toward zero, for values well inside the range of int.
    DUZOZOD_ALWAYS_INLINE std::int32_t truncateToInt (float x) noexcept { return (std::int32_t) x; }
    DUZOZOD_ALWAYS_INLINE float toFloat (std::int32_t i) noexcept { return (float) i; }

    // Shift to the left as an unsigned pattern, so that a negative value shifts without undefined behaviour.
    template <int places>
    DUZOZOD_ALWAYS_INLINE std::int32_t shiftLeft (std::int32_t i) noexcept
    {
        return (std::int32_t) ((std::uint32_t) i << places);
    }

    // The integer lanes that go with a float lane type: int32 for a float.
    template <typename T>
    using LaneInt = decltype (bitsOf (std::declval<T>()));

    //==============================================================================
    // Limits

    // Clamp to [lo, hi]: the upper bound first, then the lower one.
    inline float clampTo (float value, float lo, float hi) noexcept
    {
        value = std::min (hi, value);
        return value < lo ? lo : value;
    }

    inline float finiteOrZero (float value) noexcept
    {
        return std::isfinite (value) ? value : 0.0f;
    }

    // Non-finite becomes 0, anything else is clamped to [-1, 1].
    inline float limitSample (float value) noexcept
    {
        return clampTo (finiteOrZero (value), -1.0f, 1.0f);
    }

    // A choice parameter's raw value as an index, halves rounded away from zero. Non-finite and
    // absurd values are tamed first: converting them to int would be undefined behaviour.
    inline int roundChoiceIndex (float rawValue) noexcept
    {
        constexpr float farOutside = 1024.0f;
        return (int) std::round (clampTo (finiteOrZero (rawValue), -farOutside, farOutside));
    }

    // A rounded "TYPE" index as a drive type: below the list is the first type, above it "Clean".
    DUZOZOD_ALWAYS_INLINE DriveType driveTypeOf (int index) noexcept
    {
        return index < 0 ? braidsOverdrive : (DriveType) std::min (index, (int) clean);
    }

    //==============================================================================
    // Block settings: every parameter read once, and everything that depends only on them, computed
    // once per block. They hold for the whole block; nothing is smoothed between blocks.
    struct BlockSettings
    {
        float hpFreq, lpFreq, hpRes, lpRes, drive, mix, wide, motion;
        int type, target;
        float gain;
        bool highPassOn, lowPassOn, closed;
        float hpCoefficient, lpCoefficient, hpDamping, lpDamping;

        bool modulatorOn;
        float depth, polarity, increment, startPhase;

        bool modulates (ModulationTarget t) const noexcept { return modulatorOn && target == t; }

        bool movesHighPass() const noexcept
        {
            return highPassOn && (modulates (targetBothFilters) || modulates (targetHighPass));
        }

        bool movesLowPass() const noexcept
        {
            return lowPassOn && (modulates (targetBothFilters) || modulates (targetLowPass));
        }

        bool widthStageRuns() const noexcept { return wide > 0.0f || modulates (targetWidth); }
    };

    // The block values that the maths library computes, each from one parameter's raw value and
    // the sample rate. An engine may remember them from block to block: the functions are
    // deterministic, so a remembered value is the value computed anew.
    enum class BlockValue
    {
        gain,
        hpCoefficient,
        lpCoefficient,
        increment
    };
    constexpr int numBlockValues = (int) BlockValue::increment + 1;

    using BlockValueFormula = float (*) (float rawValue, float sampleRate) noexcept;

    //==============================================================================
    // Modulator

    // Triangle from -1 at phase 0 up to +1 at half a cycle and back, for a cycle fraction in [0, 1).
    // Both slopes are computed and one is selected, so that a loop over many fractions needs no branch.
    inline float triangleAt (float cycleFraction) noexcept
    {
        const float rising = cycleFraction * 4.0f + (-1.0f);
        const float falling = cycleFraction * (-4.0f) + 3.0f;
        return cycleFraction < 0.5f ? rising : falling;
    }

    // The modulator's value at a sample index of the block: a triangle of the cycle fraction,
    // signed by the polarity and scaled by the depth. A function of the start phase and the index
    // alone, so both channels and the width stage see the same value at the same index.
    DUZOZOD_ALWAYS_INLINE float modulatorValue (int sampleIndex, float increment, float startPhase,
                                                float polarity, float depth) noexcept
    {
        float cycle = ((float) sampleIndex * increment + startPhase) / twoPi;
        cycle = cycle - std::floor (cycle);
        return (triangleAt (cycle) * polarity) * depth;
    }

    // The factor by which the modulator moves the filter coefficients, as the C library's exp2f
    // gives it.
    inline float modulationFactor (float lfo) noexcept
    {
        return std::exp2 (lfo * modulationOctaves);
    }

    // The filters move in opposite directions: the high-pass coefficient up, the low-pass one down.
    DUZOZOD_ALWAYS_INLINE float modulatedHighPassCoefficient (float coefficient, float factor) noexcept
    {
        return clampTo (coefficient * factor, 0.0f, maxCoefficient);
    }

    DUZOZOD_ALWAYS_INLINE float modulatedLowPassCoefficient (float coefficient, float factor) noexcept
    {
        return clampTo (coefficient / factor, 0.0f, maxCoefficient);
    }

    DUZOZOD_ALWAYS_INLINE float modulatedDrive (float lfo, float drive) noexcept
    {
        return clampTo (lfo * driveModulationDepth + drive, 0.0f, 1.0f);
    }

    DUZOZOD_ALWAYS_INLINE float modulatedWidth (float lfo, float wide) noexcept
    {
        return clampTo (lfo * widthModulationDepth + wide, 0.0f, 1.0f);
    }

    //==============================================================================
    // Drive curves, written so that a loop over a block can run them in vector registers: every
    // value is computed unconditionally and then selected, never computed under a branch.

    // Rational soft clipper (x^2 + 27) x / (9 x^2 + 27): odd, never falling, 1 at x = 3.
    DUZOZOD_ALWAYS_INLINE float softClipCurve (float x) noexcept
    {
        x = clampTo (finiteOrZero (x), -4.0f, 4.0f);
        return (x * x + 27.0f) * x / (9.0f * x * x + 27.0f);
    }

    // The gain in front of the tanh of "Braids Overdrive"; the curve is normalised by its tanh.
    DUZOZOD_ALWAYS_INLINE float braidsGain (float d) noexcept { return d * 6.0f + 1.0f; }

    // Soft clip with a drive-dependent bias for even harmonics.
    DUZOZOD_ALWAYS_INLINE float plaitsOverdriveCurve (float x, float d) noexcept
    {
        const float u = x * (d * 9.0f + 1.0f) + 0.12f * d;
        return (d * (-0.18f) + 1.0f) * softClipCurve (u);
    }

    DUZOZOD_ALWAYS_INLINE float warpsDriveCurve (float x, float d) noexcept
    {
        constexpr float baseGain = 0.33f;
        const float d2 = d * d;
        const float h = 0.5f * d;
        const float a = (d2 * d2 * d * 24.0f - h) * d2 + h;
        const float b = finiteOrZero ((a - baseGain) * ((2.0f - d) * d) + baseGain);
        const float s = softClipCurve (b);
        const float inverse = 1.0f / s;
        const float normaliser = s > driveBypassThreshold ? inverse : 1.0f;
        const float p = (a + baseGain) * x;
        return (normaliser * softClipCurve (p) - p) * d + p;
    }

    // Wave folder: the driven signal, offset by 3, folded with a period of 4 into [-1, 1]. The
    // remainder function is a parameter so that a block loop can use an exact vectorisable one.
    template <typename Remainder>
    DUZOZOD_ALWAYS_INLINE float warpsFoldCurve (float x, float d, Remainder remainderOfFour) noexcept
    {
        x = clampTo (finiteOrZero (x), -4.0f, 4.0f);
        const float u = (7.0f * d + 1.0f) * x + 3.0f;
        float v = remainderOfFour (u) - 2.0f;
        const float fromTop = 2.0f - v;
        v = v > 1.0f ? fromTop : v;
        const float fromBottom = -2.0f - v;
        return (d * (-0.35f) + 1.0f) * softClipCurve (v < -1.0f ? fromBottom : v);
    }

    // Hard clip at +-0.95, level-compensated.
    DUZOZOD_ALWAYS_INLINE float vcfClipCurve (float x, float d) noexcept
    {
        const float g = d * 4.5f + 1.0f;
        return clampTo (x * g, -0.95f, 0.95f) / g;
    }

    // Cubic waveshaper into the soft clipper.
    DUZOZOD_ALWAYS_INLINE float plaitsShapeCurve (float x, float d) noexcept
    {
        const float u = d * (x - x * x * x) * 1.4f + x;
        return softClipCurve (u);
    }

    //==============================================================================
    // Filter step

    // One step of the two-integrator state-variable filter on its two memories, for a limited
    // input x, a coefficient g in [0, 0.72] and a damping q.
    DUZOZOD_ALWAYS_INLINE float filterStep (float& low, float& band, float x, float g, float q, bool highPass) noexcept
    {
        const float b = band;

        low = clampTo (finiteOrZero (g * b + low), -filterMemoryLimit, filterMemoryLimit);
        const float hp = (x - b * q) - low;
        band = clampTo (finiteOrZero (g * hp + b), -filterMemoryLimit, filterMemoryLimit);

        return highPass ? limitSample (hp) : clampTo (low, -1.0f, 1.0f);
    }

    //==============================================================================
    // Width stage

    // Mid/side width for one sample index: the side signal is raised and each output loses a
    // share of the opposite channel, so the image widens while a centred signal drops a little.
    // This form takes a pair that is limited already.
    DUZOZOD_ALWAYS_INLINE void widenLimitedPair (float& left, float& right, float w) noexcept
    {
        const float sideGain = w * widthSideBoost + 1.0f;
        const float cross = w * widthCrossfeed;
        const float l = left;
        const float r = right;
        const float mid = (l + r) * 0.5f;
        const float side = ((l - r) * 0.5f) * sideGain;
        left = limitSample ((mid + side) - r * cross);
        right = limitSample ((mid - side) - l * cross);
    }

    DUZOZOD_ALWAYS_INLINE void widenPair (float& left, float& right, float w) noexcept
    {
        left = limitSample (left);
        right = limitSample (right);
        widenLimitedPair (left, right, w);
    }
}
