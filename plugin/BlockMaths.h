// tanh and 2^t done again for the vector engine's loops, which cannot call the maths library per
// sample without losing most of their speed, using only the standard library and EngineFormulas.h.
#pragma once

#include "EngineFormulas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace engine
{
    constexpr double log2e = 1.4426950408889634;
    constexpr double roundingShift = 6755399441055744.0;      // 1.5 * 2^52: adding it rounds to an integer
    constexpr double expArgumentLimit = 64.0;                 // far beyond what the curve sees (|x| <= 14)

    // Taylor coefficients of 2^f = e^(f ln 2), f in [-0.5, 0.5]; the first term left out is below
    // 1e-11, far below the 6e-8 relative rounding step of a float.
    constexpr double exp2Coefficient (int n)
    {
        double c = 1.0;
        for (int k = 1; k <= n; ++k)
            c = c * 0.69314718055994531 / (double) k;
        return c;
    }

    DUZOZOD_ALWAYS_INLINE double expMinusOneDouble (double a) noexcept;
    DUZOZOD_ALWAYS_INLINE double scaleByRoundedPower (double p, double shifted) noexcept;
    DUZOZOD_ALWAYS_INLINE double exp2MinusOneOfFraction (double f) noexcept;

    // tanh following the library's own recipe step for step in single precision (from
    // t = e^(2|y|) - 1 above |y| = 1, t = e^(-2|y|) - 1 below), with t computed in double precision
    // and rounded once. Only where the library's single-precision e^x - 1 is itself off by a unit in
    // the last place (a few inputs in a thousand) can the two differ; the tests measure by how much.
    DUZOZOD_ALWAYS_INLINE float blockTanh (float y) noexcept
    {
        const float magnitude = std::abs (y);
        const bool large = magnitude >= 1.0f;
        const float t = (float) expMinusOneDouble ((double) (large ? 2.0f * magnitude : -2.0f * magnitude));
        // 1 - 2 / (t + 2) above, -t / (t + 2) below: one division serves both.
        const float quotient = (large ? 2.0f : -t) / (t + 2.0f);
        const float z = magnitude >= 9.0f ? 1.0f : (large ? 1.0f - quotient : quotient);
        return std::copysign (z, y); // a zero y gives t = -0, quotient +0: the zero keeps y's sign
    }

    // e^a - 1 = 2^t - 1. Near zero (t rounding to 0) it comes straight from the fraction's
    // polynomial, so small arguments lose no precision.
    DUZOZOD_ALWAYS_INLINE double expMinusOneDouble (double a) noexcept
    {
        const double t = std::min (expArgumentLimit, std::max (-expArgumentLimit, a * log2e));
        const double shifted = t + roundingShift;
        const double k = shifted - roundingShift;
        const double fractionPart = exp2MinusOneOfFraction (t - k);
        const double scaled = scaleByRoundedPower (fractionPart + 1.0, shifted) - 1.0;
        return k == 0.0 ? fractionPart : scaled;
    }

    // 2^t for |t| up to about 1000, as 2^k * 2^f with k the nearest integer and f in [-0.5, 0.5].
    DUZOZOD_ALWAYS_INLINE double exp2Double (double t) noexcept
    {
        const double shifted = t + roundingShift;
        const double f = t - (shifted - roundingShift);
        return scaleByRoundedPower (exp2MinusOneOfFraction (f) + 1.0, shifted);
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

    // 2^f - 1 for f in [-0.5, 0.5], without the cancellation that subtracting 1 from 2^f would
    // suffer near f = 0.
    DUZOZOD_ALWAYS_INLINE double exp2MinusOneOfFraction (double f) noexcept
    {
        double q = exp2Coefficient (9);
        q = q * f + exp2Coefficient (8);
        q = q * f + exp2Coefficient (7);
        q = q * f + exp2Coefficient (6);
        q = q * f + exp2Coefficient (5);
        q = q * f + exp2Coefficient (4);
        q = q * f + exp2Coefficient (3);
        q = q * f + exp2Coefficient (2);
        q = q * f + exp2Coefficient (1);
        return q * f;
    }
}
