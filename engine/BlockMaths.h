// tanh and 2^t done again for the vector engine's loops, which cannot call the maths library per
// sample without losing most of their speed, using only the standard library and EngineFormulas.h.
#pragma once

#include "EngineFormulas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace engine
{
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    // Taylor coefficients of 2^f = e^(f ln 2), f in [-0.5, 0.5]; the first term left out is below
    // 1e-11, far below the 6e-8 relative rounding step of a float.
    constexpr double exp2Coefficient (int n)
    {
        double c = 1.0;
        for (int k = 1; k <= n; ++k)
            c = c * 0.69314718055994531 / (double) k;
        return c;
    }

    DUZOZOD_ALWAYS_INLINE double scaleByRoundedPower (double p, double shifted) noexcept;

    //==============================================================================
    // tanh, step for step as the C library of this platform (glibc on x86-64) computes tanhf, so
    // that "Braids Overdrive" gives the reference engine's results to the bit. The recipe works in
    // single precision throughout:
    //
    // - tanh(y) comes from t = e^(2|y|) - 1 as 1 - 2 / (t + 2) where |y| >= 1, and from
    //   t = e^(-2|y|) - 1 as -t / (t + 2) below; the sign of y is put back at the end. Where
    //   |y| < 2^-55 the result is y (1 + y) instead.
    // - e^x - 1 is taken apart as 2^k (1 + e^r - 1), x = k ln 2 + r. k is 0 where |x| <= ln(2)/2,
    //   -1 (for a negative x) up to |x| < 1.5 ln 2, and x / ln 2 rounded to the nearest integer
    //   beyond (the product with 1/ln 2, plus or minus a half, truncated). ln 2 is split in a
    //   head with trailing zero bits, so that k times it is exact, and a tail: r is x - k head,
    //   less k tail, and c the rounding error of that subtraction.
    // - e^r - 1 is r less a correction from a rational approximation in s = r^2 / 2: with R a
    //   degree-5 polynomial in s, u = 3 - R r / 2 and E = s (R - u) / (6 - r u). For k = 0 the
    //   result is r - (r E - s). Otherwise the correction becomes F = r (E - c) - c - s, and the
    //   result (r - F) / 2 - 1/2 for k = -1, 2^k (1 - (F - r)) - 1 for k <= -2, and
    //   2^k ((1 - 2^-k) - (F - r)) for k >= 2, where the power of two is put into the exponent
    //   field directly. |x| < 2^-25 gives x itself.
    //
    // The coefficients are the ones that recipe is published with. This form is limited to what
    // the drive curve can pass it, |y| <= 7 (a limited sample times a gain of at most 7): there k
    // runs from -3 to 20, so the library's branches for k = 1 and for k above 22 are never taken.
    // Every lane computes every branch and selects, so that a whole register of lanes runs
    // without a jump. bench/checks/TanhCheck.cpp compares it with the library's tanhf for every float
    // in [-7, 7].
    // a * b + c rounded once, for plain floats (the lane types have their own).
    DUZOZOD_ALWAYS_INLINE float fusedMultiplyAdd (float a, float b, float c) noexcept
    {
        return std::fma (a, b, c);
    }

    namespace tanhRecipe
    {
        // glibc's own build of the recipe for ARM64 lets the compiler fuse a multiply with the add
        // or subtraction that takes its product (in the reduction, the polynomial and the
        // corrections; bench/checks/TanhCheck.cpp shows the difference it makes), so the engine
        // fuses there, at the same places. Elsewhere every operation rounds on its own.
#if defined(__aarch64__) && defined(__GLIBC__)
        constexpr bool fusedAsTheLibrary = true;
#else
        constexpr bool fusedAsTheLibrary = false;
#endif

        // a * b + c, a * b - c and c - a * b, rounded once or per operation as above.
        template <typename T>
        DUZOZOD_ALWAYS_INLINE T productPlus (const T& a, const T& b, const T& c) noexcept
        {
            if constexpr (fusedAsTheLibrary)
                return fusedMultiplyAdd (a, b, c);
            else
                return a * b + c;
        }

        template <typename T>
        DUZOZOD_ALWAYS_INLINE T productMinus (const T& a, const T& b, const T& c) noexcept
        {
            if constexpr (fusedAsTheLibrary)
                return fusedMultiplyAdd (a, b, -c);
            else
                return a * b - c;
        }

        template <typename T>
        DUZOZOD_ALWAYS_INLINE T minusProduct (const T& c, const T& a, const T& b) noexcept
        {
            if constexpr (fusedAsTheLibrary)
                return fusedMultiplyAdd (-a, b, c);
            else
                return c - a * b;
        }

        constexpr std::int32_t magnitudeBits = 0x7fffffff;
        constexpr std::int32_t signBit = (std::int32_t) 0x80000000u;
        constexpr float ln2Head = 0x1.62e3p-1f; // 6.9313812256e-01, trailing bits zero
        constexpr float ln2Tail = 0x1.2fefa2p-17f; // 9.0580006145e-06
        constexpr float inverseLn2 = 0x1.715476p+0f;
        constexpr float halfLn2 = 0x1.62e43p-2f; // at or below: k = 0
        constexpr float threeHalvesLn2 = 0x1.0a2b24p+0f; // below: k = -1 for a negative argument
        constexpr float tinyArgument = 0x1p-25f; // e^x - 1 is x below this
        constexpr float tinyTanh = 0x1p-55f; // tanh is y (1 + y) below this
        constexpr float q1 = -0x1.111112p-5f, q2 = 0x1.a01a02p-10f, q3 = -0x1.4ce19ap-14f,
                        q4 = 0x1.0cfca8p-18f, q5 = -0x1.afdb76p-23f;
        constexpr std::int32_t exponentOfOne = 127 << 23;

        // The recipe in two halves, so that a caller can do other work between them: the first
        // runs up to the approximation's quotient, the second from there to tanh.
        template <typename T>
        struct Halfway
        {
            T y; // the argument of tanh
            T x; // the argument of e^x - 1
            T r, c; // x less k ln 2, and the rounding error of that reduction
            T s, e; // r^2 / 2, and the approximation's correction
            LaneInt<T> k;
        };

        template <typename T>
        DUZOZOD_ALWAYS_INLINE T magnitudeOfBits (LaneInt<T> bits) noexcept
        {
            return floatOfBits (bits & LaneInt<T> (magnitudeBits));
        }

        template <typename T>
        DUZOZOD_ALWAYS_INLINE Halfway<T> firstHalf (T y) noexcept
        {
            using Int = LaneInt<T>;
            const T magnitude = magnitudeOfBits<T> (bitsOf (y));
            const auto large = magnitude >= 1.0f;
            const T twice = magnitude + magnitude;
            const T x = select (large, twice, -twice);

            const Int nearest = truncateToInt (x * inverseLn2 + select (large, T (0.5f), T (-0.5f)));
            const Int k = select (twice <= halfLn2, Int (0), select (twice < threeHalvesLn2 && !large, Int (-1), nearest));

            const T kf = toFloat (k);
            const T head = minusProduct (x, kf, T (ln2Head));
            const T tail = kf * ln2Tail;
            const T r = head - tail;
            const T c = (head - r) - tail;

            const T halfR = 0.5f * r;
            const T s = r * halfR;
            T poly = productPlus (s, T (q5), T (q4));
            for (const float q : { q3, q2, q1, 1.0f })
                poly = productPlus (poly, s, T (q));
            const T u = minusProduct (T (3.0f), poly, halfR);
            const T e = s * ((poly - u) / minusProduct (T (6.0f), r, u));
            return { y, x, r, c, s, e, k };
        }

        template <typename T>
        DUZOZOD_ALWAYS_INLINE T secondHalf (const Halfway<T>& h) noexcept
        {
            using Int = LaneInt<T>;
            const T r = h.r, c = h.c, s = h.s, e = h.e;
            const Int k = h.k;

            // e^x - 1
            const T atZero = r - productMinus (r, e, s);
            const T f = productMinus (r, e - c, c) - s;
            const T atMinusOne = productMinus (T (0.5f), r - f, T (0.5f));
            const Int exponentShift = shiftLeft<23> (k);
            const T belowMinusOne = floatOfBits (bitsOf (1.0f - (f - r)) + exponentShift) - 1.0f;
            const T oneLessPower = 1.0f - floatOfBits (Int (exponentOfOne) - exponentShift);
            const T aboveOne = floatOfBits (bitsOf (oneLessPower - (f - r)) + exponentShift);
            const T reconstructed = select (k == Int (0), atZero,
                                            select (k == Int (-1), atMinusOne,
                                                    select (k < Int (0), belowMinusOne, aboveOne)));

            const Int bits = bitsOf (h.y);
            const T magnitude = magnitudeOfBits<T> (bits);
            const auto large = magnitude >= 1.0f;
            const T t = select (magnitude + magnitude < tinyArgument, h.x, reconstructed);

            // 1 - 2 / (t + 2) above, -t / (t + 2) below: one division serves both.
            const T quotient = select (large, T (2.0f), -t) / (t + 2.0f);
            const T z = select (large, 1.0f - quotient, quotient);
            const T signedZ = floatOfBits (bitsOf (z) ^ (bits & Int (signBit)));
            return select (magnitude < tinyTanh, h.y * (1.0f + h.y), signedZ);
        }
    }

    template <typename T>
    DUZOZOD_ALWAYS_INLINE T blockTanh (T y) noexcept
    {
        return tanhRecipe::secondHalf (tanhRecipe::firstHalf (y));
    }

    //==============================================================================
    // Double precision for the modulation factor: conversions of a float lane type to and from
    // its double lanes, and a clamp, for plain values (the vector engine's lane types have their own).
    DUZOZOD_ALWAYS_INLINE double toDoubles (float x) noexcept { return (double) x; }
    DUZOZOD_ALWAYS_INLINE float toFloats (double x) noexcept { return (float) x; }

    DUZOZOD_ALWAYS_INLINE double multiplyAdd (double a, double b, double c) noexcept { return a * b + c; }

    DUZOZOD_ALWAYS_INLINE double clampTo (double value, double lo, double hi) noexcept
    {
        value = std::min (hi, value);
        return value < lo ? lo : value;
    }

    // 2^f for f in [-0.5, 0.5]. D is double or a lane type of doubles. The callers compute it for
    // many values at once, and the processor can only overlap so many long chains of operations:
    // Estrin's scheme evaluates the polynomial 1 + c1 f + ... + c9 f^9 in a chain of six
    // multiply-adds (fused where the lane type fuses them) instead of Horner's ten, for two
    // operations more. The result only has to be well within the band that
    // settledModulationFactor allows, not rounded in a particular way.
    template <typename D>
    DUZOZOD_ALWAYS_INLINE D exp2OfFraction (D f) noexcept
    {
        auto c = [] (int n) { return D (exp2Coefficient (n)); };
        const D f2 = f * f, f4 = f2 * f2;
        const D low = multiplyAdd (multiplyAdd (c (4), f, c (3)), f2, multiplyAdd (c (2), f, c (1)));
        const D high = multiplyAdd (multiplyAdd (c (8), f, c (7)), f2, multiplyAdd (c (6), f, c (5)));
        const D sum = multiplyAdd (multiplyAdd (c (9), f4, high), f4, low);
        return multiplyAdd (sum, f, D (1.0));
    }

    // 2^t for |t| up to about 1000, as 2^k * 2^f with k the nearest integer and f in [-0.5, 0.5].
    template <typename D>
    DUZOZOD_ALWAYS_INLINE D exp2Double (D t) noexcept
    {
        const D shifted = t + D (roundingShift);
        const D f = t - (shifted - D (roundingShift));
        return scaleByRoundedPower (exp2OfFraction (f), shifted);
    }

    // The factor 2^(2.25 lfo) by which the modulator moves the filter coefficients, exactly as the C
    // library's exp2f gives it, or NaN where this cannot be sure of it. The power is computed in
    // double precision (relative error about 2e-11) and rounded to float. Wherever a band of 4e-10
    // either side of it rounds to one float, the exact power, being inside the band, is at least
    // 3.8e-10 of its size from a rounding boundary, so a correctly rounded exp2f returns that float
    // too, and so does the library's: it is at most 0.502 units in the last place off, so it can
    // only round differently within 0.002 units (2.4e-10 of the size at most) of a boundary. The
    // band is no wider because every index where it holds a boundary costs a call of the library.
    // Elsewhere, and for a NaN exponent, the result is NaN, for the caller to ask the library's own
    // exp2f: about one value in five hundred over the modulator's range.
    template <typename F>
    DUZOZOD_ALWAYS_INLINE F settledModulationFactor (F lfo) noexcept
    {
        constexpr double beyondFloatRange = 200.0; // 2^200 rounds to infinity as a float, 2^-200 to 0
        constexpr double band = 4.0e-10;
        const F exponent = lfo * modulationOctaves;
        const auto power = exp2Double (clampTo (toDoubles (exponent), -beyondFloatRange, beyondFloatRange));
        using D = std::decay_t<decltype (power)>;
        const F below = toFloats (power * D (1.0 - band));
        const F above = toFloats (power * D (1.0 + band));
        const F settled = select (below == above, below, F (std::numeric_limits<float>::quiet_NaN()));
        // A NaN exponent gives a settled-looking value from the clamp; it is sent to the library too.
        return select (exponent == exponent, settled, exponent);
    }

    // p * 2^k, for the integer k that t rounded to: the low bits of t + roundingShift hold k.
    DUZOZOD_ALWAYS_INLINE double scaleByRoundedPower (double p, double shifted) noexcept
    {
        std::uint64_t pBits, shiftedBits, shiftBits;
        std::memcpy (&pBits, &p, sizeof p);
        std::memcpy (&shiftedBits, &shifted, sizeof shifted);
        std::memcpy (&shiftBits, &roundingShift, sizeof roundingShift);
        pBits += (shiftedBits - shiftBits) << 52;
        std::memcpy (&p, &pBits, sizeof p);
        return p;
    }
}
