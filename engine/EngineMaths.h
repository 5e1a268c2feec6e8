// The engine's own maths: tanh and the power of two per sample, the sine and the powers per block,
// each correctly rounded to nearest for every float, so that the same input and settings give the
// same output bits on every processor, compiler and C library. Standard C++ only: nothing here
// calls the platform's maths library. Two forms of the per-sample functions share this text:
//
// - the exact scalar functions below (EngineMaths.cpp), which work in double-double arithmetic
//   (about 100 bits), far more than any float argument needs to round correctly;
// - the fast forms for the vector engine's lanes (templates further down), which evaluate in
//   double precision with a known error and round to float only where a band wider than that
//   error rounds to one float. The rare lanes where the band holds a rounding boundary come out
//   as NaN, and the caller hands them to the exact functions. Either way the bits are the same.
#pragma once

#include "ForceInline.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace engine::maths
{
    // Correctly rounded to nearest (ties to even) for every float argument, subnormals included,
    // with the C library's answers for zeros, infinities and NaN.
    float tanh (float y) noexcept;
    float exp2 (float t) noexcept;
    float exp10 (float x) noexcept;
    float sin (float x) noexcept;
    float pow (float base, float exponent) noexcept;

    //==============================================================================
    // The fast forms. D is double or a lane type of doubles with +, -, *, /, multiplyAdd (fused or
    // not: the band covers both), select, scaleByRoundedPower, toDoubles and toFloats.

    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    // Half the width of the band that must round to one float, relative to the estimate: 2^-44,
    // some forty times the estimates' worst error (below 2^-49), so that the estimate's own error
    // can never carry the exact value out of it. About one estimate in a million falls on a
    // boundary and goes to the exact functions.
    constexpr double settledBand = 0x1p-44;

    // 1/n!, the Taylor coefficients of e^r.
    constexpr double inverseFactorial (int n)
    {
        double c = 1.0;
        for (int k = 2; k <= n; ++k)
            c /= (double) k;
        return c;
    }

    // e^r - 1 for |r| <= ln(2)/2 (a little beyond is harmless), with a relative error below
    // 2^-50: the Taylor polynomial to r^12 (the first term left out is below 2^-51 of the result),
    // in Estrin's scheme, whose short chains the processor overlaps.
    template <typename D>
    DUZOZOD_ALWAYS_INLINE D expMinusOneOfReduced (D r) noexcept
    {
        auto c = [] (int n) { return D (inverseFactorial (n)); };
        const D r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const D b0 = multiplyAdd (multiplyAdd (c (4), r, c (3)), r2, multiplyAdd (c (2), r, c (1)));
        const D b1 = multiplyAdd (multiplyAdd (c (8), r, c (7)), r2, multiplyAdd (c (6), r, c (5)));
        const D b2 = multiplyAdd (multiplyAdd (c (12), r, c (11)), r2, multiplyAdd (c (10), r, c (9)));
        return r * multiplyAdd (b2, r8, multiplyAdd (b1, r4, b0));
    }

    // 2^k for the integer k that t rounded to, with t + roundingShift given as shifted.
    template <typename D>
    DUZOZOD_ALWAYS_INLINE D powerOfTwoRoundedFrom (D shifted) noexcept
    {
        return scaleByRoundedPower (D (1.0), shifted);
    }

    // The estimate rounded to float where the band around it rounds to one float, NaN elsewhere.
    template <typename D>
    DUZOZOD_ALWAYS_INLINE auto settledOrNaN (D estimate) noexcept
    {
        const auto below = toFloats (estimate * D (1.0 - settledBand));
        const auto above = toFloats (estimate * D (1.0 + settledBand));
        using F = decltype (below);
        return select (below == above, below, F (std::numeric_limits<float>::quiet_NaN()));
    }

    // 2^t for float lanes t, as floats: correctly rounded, or NaN for the exact function to settle.
    // Within |t| <= 100 (results far from overflow and from subnormals); NaN beyond, and for NaN.
    template <typename F>
    DUZOZOD_ALWAYS_INLINE F settledExp2 (F t) noexcept
    {
        constexpr float domain = 100.0f;
        constexpr double ln2 = 0x1.62e42fefa39efp-1;
        const auto td = toDoubles (t);
        using D = std::decay_t<decltype (td)>;
        const D shifted = td + D (roundingShift);
        const D r = (td - (shifted - D (roundingShift))) * D (ln2); // the fraction t - k is exact
        const D twoK = powerOfTwoRoundedFrom (shifted);
        const F result = settledOrNaN (multiplyAdd (twoK, expMinusOneOfReduced (r), twoK));
        return select (magnitudeOf (t) <= domain, result, F (std::numeric_limits<float>::quiet_NaN()));
    }

    // tanh for float lanes y, in two halves so that a caller can do other work between them: the
    // first computes the quotient below in doubles, the second settles it and puts the sign of y
    // back. Correctly rounded, or NaN for the exact function to settle. Within |y| <= 10 (beyond,
    // tanh rounds to +-1 and the exact function says so); NaN beyond, and for NaN.
    //
    // tanh |y| = (e^2|y| - 1) / (e^2|y| + 1) with e^2|y| = 2^k e^r, and e^r = P(r) / P(-r) for the
    // [6/6] Pade approximant P (relative error below 2^-60 where |r| <= ln(2)/2). With P = E + O
    // split into its even and odd parts, tanh |y| = ((2^k - 1) E + (2^k + 1) O) / ((2^k + 1) E +
    // (2^k - 1) O): one division for the whole function, and no cancellation for small |y| either
    // (k = 0 gives O / E). Its relative error stays below 2^-49.
    template <typename F, typename D>
    struct TanhHalfway
    {
        F y;
        D magnitude;
    };

    template <typename F>
    DUZOZOD_ALWAYS_INLINE auto tanhFirstHalf (F y) noexcept
    {
        constexpr double log2e = 0x1.71547652b82fep+0;
        constexpr double ln2Head = 0x1.62e42fefa3800p-1; // trailing bits zero: k ln2Head is exact
        constexpr double ln2Tail = 0x1.ef35793c7673p-45; // ln 2 - ln2Head
        const auto x = toDoubles (magnitudeOf (y) + magnitudeOf (y));
        using D = std::decay_t<decltype (x)>;
        const D shifted = multiplyAdd (x, D (log2e), D (roundingShift));
        const D k = shifted - D (roundingShift);
        const D r = multiplyAdd (k, D (-ln2Tail), multiplyAdd (k, D (-ln2Head), x));

        const D r2 = r * r, r4 = r2 * r2;
        const D even = multiplyAdd (r4, D (1.0 / 1008.0), multiplyAdd (r2, D (1.0 / 9.0), D (1.0)));
        const D odd = r * multiplyAdd (r4, D (1.0 / 30240.0), multiplyAdd (r2, D (1.0 / 72.0), D (0.5)));

        const D twoK = powerOfTwoRoundedFrom (shifted);
        const D plus = twoK + D (1.0), minus = twoK - D (1.0);
        const D numerator = multiplyAdd (minus, even, plus * odd);
        const D denominator = multiplyAdd (plus, even, minus * odd);
        return TanhHalfway<F, D> { y, numerator / denominator };
    }

    template <typename F, typename D>
    DUZOZOD_ALWAYS_INLINE F tanhSecondHalf (const TanhHalfway<F, D>& h) noexcept
    {
        constexpr float domain = 10.0f;
        constexpr std::int32_t signBit = std::numeric_limits<std::int32_t>::min();
        const F magnitude = settledOrNaN (h.magnitude);
        using Ints = decltype (bitsOf (h.y));
        const F signedResult = floatOfBits (bitsOf (magnitude) ^ (bitsOf (h.y) & Ints (signBit)));
        return select (magnitudeOf (h.y) <= domain, signedResult, F (std::numeric_limits<float>::quiet_NaN()));
    }

    template <typename F>
    DUZOZOD_ALWAYS_INLINE F settledTanh (F y) noexcept
    {
        return tanhSecondHalf (tanhFirstHalf (y));
    }

    //==============================================================================
    // Double-precision helpers for plain values (the vector engine's lane types have their own).
    DUZOZOD_ALWAYS_INLINE double toDoubles (float x) noexcept { return (double) x; }
    DUZOZOD_ALWAYS_INLINE float toFloats (double x) noexcept { return (float) x; }
    DUZOZOD_ALWAYS_INLINE double multiplyAdd (double a, double b, double c) noexcept { return a * b + c; }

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
