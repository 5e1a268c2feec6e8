// The formulas that both signal engines compile from this one text (constants, choice indices,
// limits, the modulator, the drive curves, the filter step, the width stage and the block
// settings), in plain C++ with its standard library only, so that each can run in a vector loop.
#pragma once

#include "EngineMaths.h"
#include "ForceInline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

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

    DUZOZOD_ALWAYS_INLINE bool isFinite (float x) noexcept { return std::isfinite (x); }
    DUZOZOD_ALWAYS_INLINE float floorOf (float x) noexcept { return std::floor (x); }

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
    // Limits (the vector engine's lane types have their own, with the same results lane by lane)

    // Clamp to [lo, hi]: the upper bound first, then the lower one.
    DUZOZOD_ALWAYS_INLINE float clampTo (float value, float lo, float hi) noexcept
    {
        value = std::min (hi, value);
        return value < lo ? lo : value;
    }

    DUZOZOD_ALWAYS_INLINE float finiteOrZero (float value) noexcept
    {
        return std::isfinite (value) ? value : 0.0f;
    }

    // Non-finite becomes 0, anything else is clamped to [-1, 1].
    DUZOZOD_ALWAYS_INLINE float limitSample (float value) noexcept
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
    // The twelve parameters' raw values as the processor reads them at the start of a block.
    struct RawValues
    {
        float hpRes, lpRes, motion, drive, wide, hpFreq, lpFreq, time, gain, mix, type, resonator;
    };

    // Both channels' filter memories, in the lane order of the vector engine's recursion: high-pass
    // left, high-pass right, low-pass left, low-pass right.
    struct FilterMemories
    {
        float low[4];
        float band[4];
    };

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

    // The block values that the engine's maths computes, each from one parameter's raw value and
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
    template <typename T>
    DUZOZOD_ALWAYS_INLINE T triangleAt (T cycleFraction) noexcept
    {
        const T rising = cycleFraction * 4.0f + (-1.0f);
        const T falling = cycleFraction * (-4.0f) + 3.0f;
        return select (cycleFraction < 0.5f, rising, falling);
    }

    // The modulator's value at a sample index of the block (given as a float): a triangle of the
    // cycle fraction, signed by the polarity and scaled by the depth. A function of the start phase
    // and the index alone, so both channels and the width stage see the same value at the same index.
    template <typename T>
    DUZOZOD_ALWAYS_INLINE T modulatorValueAt (T sampleIndex, float increment, float startPhase, float polarity,
                                              float depth) noexcept
    {
        T cycle = (sampleIndex * increment + startPhase) / twoPi;
        cycle = cycle - floorOf (cycle);
        return (triangleAt (cycle) * polarity) * depth;
    }

    DUZOZOD_ALWAYS_INLINE float modulatorValue (int sampleIndex, float increment, float startPhase,
                                                float polarity, float depth) noexcept
    {
        return modulatorValueAt ((float) sampleIndex, increment, startPhase, polarity, depth);
    }

    // The factor by which the modulator moves the filter coefficients.
    inline float modulationFactor (float lfo) noexcept
    {
        return maths::exp2 (lfo * modulationOctaves);
    }

    // The filters move in opposite directions: the high-pass coefficient up, the low-pass one down.
    template <typename T>
    DUZOZOD_ALWAYS_INLINE T modulatedHighPassCoefficient (float coefficient, T factor) noexcept
    {
        return clampTo (coefficient * factor, 0.0f, maxCoefficient);
    }

    template <typename T>
    DUZOZOD_ALWAYS_INLINE T modulatedLowPassCoefficient (float coefficient, T factor) noexcept
    {
        return clampTo (coefficient / factor, 0.0f, maxCoefficient);
    }

    template <typename T>
    DUZOZOD_ALWAYS_INLINE T modulatedDrive (T lfo, float drive) noexcept
    {
        return clampTo (lfo * driveModulationDepth + drive, 0.0f, 1.0f);
    }

    template <typename T>
    DUZOZOD_ALWAYS_INLINE T modulatedWidth (T lfo, float wide) noexcept
    {
        return clampTo (lfo * widthModulationDepth + wide, 0.0f, 1.0f);
    }

    //==============================================================================
    // Drive curves, written so that a whole register of lanes can run them: every value is computed
    // unconditionally and then selected, never computed under a branch.

    // Rational soft clipper (x^2 + 27) x / (9 x^2 + 27): odd, never falling, 1 at x = 3, for an
    // argument within [-4, 4].
    template <typename T>
    DUZOZOD_ALWAYS_INLINE T softClipOfBounded (T x) noexcept
    {
        return (x * x + 27.0f) * x / (9.0f * x * x + 27.0f);
    }

    // The curves' argument made finite (where the caller cannot vouch for it) and clamped to
    // [-4, 4]. The vector engine vouches: its drive stage takes limited samples, and every curve
    // keeps a finite argument finite, so the guard would only cost it time.
    enum class Argument
    {
        unchecked,
        knownFinite
    };

    template <Argument argument, typename T>
    DUZOZOD_ALWAYS_INLINE T boundedArgument (T x) noexcept
    {
        if constexpr (argument == Argument::unchecked)
            x = finiteOrZero (x);
        return clampTo (x, -4.0f, 4.0f);
    }

    template <Argument argument = Argument::unchecked, typename T>
    DUZOZOD_ALWAYS_INLINE T softClipCurve (T x) noexcept
    {
        return softClipOfBounded (boundedArgument<argument> (x));
    }

    // The gain in front of the tanh of "Braids Overdrive"; the curve is normalised by its tanh.
    template <typename T>
    DUZOZOD_ALWAYS_INLINE T braidsGain (T d) noexcept
    {
        return d * 6.0f + 1.0f;
    }

    // Soft clip with a drive-dependent bias for even harmonics.
    template <Argument argument = Argument::unchecked, typename T>
    DUZOZOD_ALWAYS_INLINE T plaitsOverdriveCurve (T x, T d) noexcept
    {
        const T u = x * (d * 9.0f + 1.0f) + 0.12f * d;
        return (d * (-0.18f) + 1.0f) * softClipCurve<argument> (u);
    }

    // The parts of "Warps Saturation" that depend on the drive alone: the gain on x and the soft
    // clip's normaliser. A caller with a drive fixed for a block may compute them once.
    template <typename T>
    struct WarpsDriveGains
    {
        T gain, normaliser;
    };

    template <typename T>
    DUZOZOD_ALWAYS_INLINE WarpsDriveGains<T> warpsDriveGains (T d) noexcept
    {
        constexpr float baseGain = 0.33f;
        const T d2 = d * d;
        const T h = 0.5f * d;
        const T a = (d2 * d2 * d * 24.0f - h) * d2 + h;
        const T b = finiteOrZero ((a - baseGain) * ((2.0f - d) * d) + baseGain);
        const T s = softClipCurve<Argument::knownFinite> (b);
        const T inverse = 1.0f / s;
        return { a + baseGain, select (s > driveBypassThreshold, inverse, T (1.0f)) };
    }

    template <Argument argument = Argument::unchecked, typename T>
    DUZOZOD_ALWAYS_INLINE T warpsDriveCurve (T x, T d, const WarpsDriveGains<T>& gains) noexcept
    {
        const T p = gains.gain * x;
        return (gains.normaliser * softClipCurve<argument> (p) - p) * d + p;
    }

    template <typename T>
    DUZOZOD_ALWAYS_INLINE T warpsDriveCurve (T x, T d) noexcept
    {
        return warpsDriveCurve (x, d, warpsDriveGains (d));
    }

    // Wave folder: the driven signal, offset by 3, folded with a period of 4 into [-1, 1]. The
    // remainder function is a parameter so that the vector engine can use an exact one of its own.
    // The folded value is finite and within [-1, 1], so the soft clipper needs no guard for it.
    template <Argument argument = Argument::unchecked, typename T, typename Remainder>
    DUZOZOD_ALWAYS_INLINE T warpsFoldCurve (T x, T d, Remainder remainderOfFour) noexcept
    {
        x = boundedArgument<argument> (x);
        const T u = (7.0f * d + 1.0f) * x + 3.0f;
        T v = remainderOfFour (u) - 2.0f;
        const T fromTop = 2.0f - v;
        v = select (v > 1.0f, fromTop, v);
        const T fromBottom = -2.0f - v;
        return (d * (-0.35f) + 1.0f) * softClipOfBounded (select (v < -1.0f, fromBottom, v));
    }

    // Hard clip at +-0.95, level-compensated.
    template <typename T>
    DUZOZOD_ALWAYS_INLINE T vcfClipCurve (T x, T d) noexcept
    {
        const T g = d * 4.5f + 1.0f;
        return clampTo (x * g, -0.95f, 0.95f) / g;
    }

    // Cubic waveshaper into the soft clipper.
    template <Argument argument = Argument::unchecked, typename T>
    DUZOZOD_ALWAYS_INLINE T plaitsShapeCurve (T x, T d) noexcept
    {
        const T u = d * (x - x * x * x) * 1.4f + x;
        return softClipCurve<argument> (u);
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
    template <typename T>
    DUZOZOD_ALWAYS_INLINE void widenLimitedPair (T& left, T& right, T w) noexcept
    {
        const T sideGain = w * widthSideBoost + 1.0f;
        const T cross = w * widthCrossfeed;
        const T l = left;
        const T r = right;
        const T mid = (l + r) * 0.5f;
        const T side = ((l - r) * 0.5f) * sideGain;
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
