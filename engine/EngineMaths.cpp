// The exact scalar maths of EngineMaths.h, in double-double arithmetic (a value as the unevaluated
// sum of two doubles, about 106 bits), with the standard library's integer types only. Compiled
// once, with the baseline instruction set and without contraction of multiplies and adds (the
// error-free products and sums below depend on every operation rounding on its own).
#include "EngineMaths.h"

#include <cstdint>
#include <cstring>

namespace engine::maths
{
    namespace
    {
        struct DoubleDouble
        {
            double hi, lo;
        };

        // A value's bit pattern as another type of the same size.
        template <typename To, typename From>
        To bitCast (From x) noexcept
        {
            static_assert (sizeof (To) == sizeof (From));
            To y;
            std::memcpy (&y, &x, sizeof y);
            return y;
        }

        std::uint64_t bitsOfDouble (double x) noexcept { return bitCast<std::uint64_t> (x); }
        double doubleOfBits (std::uint64_t bits) noexcept { return bitCast<double> (bits); }
        std::uint32_t bitsOfFloat (float x) noexcept { return bitCast<std::uint32_t> (x); }
        float floatOfBits (std::uint32_t bits) noexcept { return bitCast<float> (bits); }

        bool isNaN (float x) noexcept { return x != x; }

        // x itself, or a zero of its sign where the thread flushes subnormal operands to zero (as
        // the audio thread does): an operation for the mode to act on, which x alone is not.
        float asArithmeticSeesIt (float x) noexcept { return x + x * 0.0f; }
        float magnitude (float x) noexcept { return floatOfBits (bitsOfFloat (x) & 0x7fffffffu); }
        float withSignOf (float magnitudeValue, float sign) noexcept
        {
            return floatOfBits (bitsOfFloat (magnitudeValue) | (bitsOfFloat (sign) & 0x80000000u));
        }

        constexpr float infinity = std::numeric_limits<float>::infinity();
        constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

        //==============================================================================
        // Error-free transformations: each gives a result and its exact rounding error.
        constexpr DoubleDouble sumOf (double a, double b) noexcept
        {
            const double s = a + b;
            const double bb = s - a;
            return { s, (a - (s - bb)) + (b - bb) };
        }

        // For |a| >= |b| (or a zero).
        constexpr DoubleDouble quickSumOf (double a, double b) noexcept
        {
            const double s = a + b;
            return { s, b - (s - a) };
        }

        // Veltkamp's split into two halves of 26 bits, for Dekker's exact product without a fused
        // multiply-add (which some processors the engine runs on lack).
        constexpr DoubleDouble halvesOf (double a) noexcept
        {
            constexpr double splitter = 134217729.0; // 2^27 + 1
            const double c = splitter * a;
            const double hi = c - (c - a);
            return { hi, a - hi };
        }

        constexpr DoubleDouble productOf (double a, double b) noexcept
        {
            const double p = a * b;
            const DoubleDouble x = halvesOf (a), y = halvesOf (b);
            return { p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo };
        }

        //==============================================================================
        // Double-double arithmetic, each result within a few units of 2^-104 of its size.
        constexpr DoubleDouble operator+ (DoubleDouble a, DoubleDouble b) noexcept
        {
            const DoubleDouble s = sumOf (a.hi, b.hi);
            const DoubleDouble t = sumOf (a.lo, b.lo);
            const DoubleDouble u = quickSumOf (s.hi, s.lo + t.hi);
            return quickSumOf (u.hi, u.lo + t.lo);
        }

        constexpr DoubleDouble operator- (DoubleDouble a) noexcept { return { -a.hi, -a.lo }; }
        constexpr DoubleDouble operator- (DoubleDouble a, DoubleDouble b) noexcept { return a + -b; }

        constexpr DoubleDouble operator* (DoubleDouble a, DoubleDouble b) noexcept
        {
            const DoubleDouble p = productOf (a.hi, b.hi);
            return quickSumOf (p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
        }

        constexpr DoubleDouble operator* (DoubleDouble a, double b) noexcept
        {
            const DoubleDouble p = productOf (a.hi, b);
            return quickSumOf (p.hi, p.lo + a.lo * b);
        }

        constexpr DoubleDouble operator/ (DoubleDouble a, DoubleDouble b) noexcept
        {
            const double q1 = a.hi / b.hi;
            const DoubleDouble r1 = a - b * q1;
            const double q2 = r1.hi / b.hi;
            const DoubleDouble r2 = r1 - b * q2;
            const double q3 = r2.hi / b.hi;
            return quickSumOf (q1, q2) + DoubleDouble { q3, 0.0 };
        }

        constexpr DoubleDouble exactly (double x) noexcept { return { x, 0.0 }; }

        constexpr DoubleDouble operator/ (DoubleDouble a, double b) noexcept { return a / exactly (b); }

        // 2^k as a double, for |k| < 1000.
        double powerOfTwo (int k) noexcept { return doubleOfBits ((std::uint64_t) (k + 1023) << 52); }

        DoubleDouble scaled (DoubleDouble a, int k) noexcept { return { a.hi * powerOfTwo (k), a.lo * powerOfTwo (k) }; }

        // The nearest integer (halves to even) of a double of magnitude below 2^51.
        double nearestInteger (double x) noexcept { return (x + roundingShift) - roundingShift; }

        // The float nearest to hi + lo. Rounding hi + lo to odd in double precision (the one of
        // its two neighbours whose last bit is 1, unless it is a double itself) and that to float
        // rounds once: a double has more than two bits beyond a float's, so the odd last bit
        // stands for everything below and a tie cannot be made up.
        float nearestFloat (DoubleDouble v) noexcept
        {
            double h = v.hi;
            const std::uint64_t bits = bitsOfDouble (h);
            if (v.lo != 0.0 && (bits & 1u) == 0)
                h = doubleOfBits ((v.lo > 0.0) == (h > 0.0) ? bits + 1 : bits - 1);
            return (float) h;
        }

        //==============================================================================
        // Constants to about 107 bits, each the nearest double and the nearest double to the rest.
        constexpr DoubleDouble ln2 { 0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56 };
        constexpr DoubleDouble ln10 { 0x1.26bb1bbb55516p+1, -0x1.f48ad494ea3e9p-53 };
        constexpr DoubleDouble halfPi { 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54 };

        // 1/n! for n up to 31, each to double-double precision, computed when the engine is compiled.
        constexpr int lastFactorial = 31;
        struct InverseFactorials
        {
            DoubleDouble of[lastFactorial + 1];
        };

        constexpr InverseFactorials inverseFactorials = [] {
            InverseFactorials f {};
            f.of[0] = f.of[1] = { 1.0, 0.0 };
            for (int n = 2; n <= lastFactorial; ++n)
                f.of[n] = f.of[n - 1] / (double) n;
            return f;
        }();

        // Horner's scheme over the coefficients f(n) for n = last, last - 1, ... 0.
        template <typename Coefficient>
        DoubleDouble hornerOf (DoubleDouble x, int last, Coefficient f) noexcept
        {
            DoubleDouble sum = f (last);
            for (int n = last - 1; n >= 0; --n)
                sum = sum * x + f (n);
            return sum;
        }

        // e^r - 1 for |r| <= 0.35: r times the sum of r^n / (n + 1)! to r^24 / 25!, whose first
        // term left out is below 2^-110 of the result.
        DoubleDouble expMinusOneNearZero (DoubleDouble r) noexcept
        {
            constexpr int lastPower = 24;
            return r * hornerOf (r, lastPower, [] (int n) { return inverseFactorials.of[n + 1]; });
        }

        // y = k ln 2 + r with k an integer and |r| <= ln(2)/2 (and a hair), for |y| < 2^20.
        struct Reduced
        {
            int k;
            DoubleDouble r;
        };

        Reduced reducedByLn2 (DoubleDouble y) noexcept
        {
            const double k = nearestInteger (y.hi / ln2.hi);
            return { (int) k, (y - productOf (k, ln2.hi)) - exactly (k * ln2.lo) };
        }

        // e^y for -110 < y < 110 (the callers settle overflow and underflow first).
        DoubleDouble expOf (DoubleDouble y) noexcept
        {
            const Reduced a = reducedByLn2 (y);
            return scaled (exactly (1.0) + expMinusOneNearZero (a.r), a.k);
        }

        // e^y - 1 for 0 <= y < 110, with the relative precision of the result also for small y.
        DoubleDouble expMinusOneOf (DoubleDouble y) noexcept
        {
            const Reduced a = reducedByLn2 (y);
            if (a.k == 0)
                return expMinusOneNearZero (a.r);
            return scaled (expMinusOneNearZero (a.r), a.k) + exactly (powerOfTwo (a.k) - 1.0);
        }

        // e^(a m) rounded to float, for a finite, non-zero a and a multiplier m that is not NaN.
        // Overflow to infinity and underflow to zero are settled first, on the product in double
        // precision (infinite for an infinite m, where the double-double one would be NaN): beyond
        // 89 it exceeds the largest float by far, below -104 it is under half the smallest.
        float expRounded (DoubleDouble a, double m) noexcept
        {
            constexpr double overflowsAbove = 89.0, underflowsBelow = -104.0;
            const double estimate = a.hi * m;
            if (estimate > overflowsAbove)
                return infinity;
            if (estimate < underflowsBelow)
                return 0.0f;
            return nearestFloat (expOf (a * m));
        }

        // ln x for a positive, finite float: x = m 2^e with m in [sqrt(1/2), sqrt(2)), and
        // ln m = 2 atanh s for s = (m - 1) / (m + 1), |s| <= 0.172, from its series to s^43.
        DoubleDouble logOf (float x) noexcept
        {
            constexpr int lastOddPower = 43;
            constexpr double sqrtTwo = 1.4142135623730951;
            int e = 0;
            double m = (double) x;
            while (m >= sqrtTwo) { m *= 0.5; ++e; }
            while (m < sqrtTwo * 0.5) { m *= 2.0; --e; }

            const DoubleDouble s = exactly (m - 1.0) / exactly (m + 1.0); // both exact: m has 24 bits
            const DoubleDouble series = hornerOf (s * s, (lastOddPower - 1) / 2,
                                                  [] (int n) { return exactly (1.0) / exactly ((double) (2 * n + 1)); });
            return (s * series) * 2.0 + ln2 * (double) e;
        }

        //==============================================================================
        // 2/pi to 384 bits: the integer nearest below 2^384 * 2/pi, most significant word first.
        constexpr std::uint64_t twoOverPi[] = { 0xA2F9836E4E441529u, 0xFC2757D1F534DDC0u, 0xDB6295993C439041u,
                                                0xFE5163ABDEBBC561u, 0xB7246E3A424DD2E0u, 0x06492EEA09D1921Cu };
        constexpr int twoOverPiWords = 6;
        constexpr int twoOverPiBits = 64 * twoOverPiWords;

        // |x| = n pi/2 + r with |r| <= pi/4: the quadrant n modulo 4 and r in double-double.
        struct Quadrant
        {
            int n;
            DoubleDouble r;
        };

        // For a float m 2^e (m an integer below 2^24, e >= -24), whatever its size (Payne and
        // Hanek's reduction): with F = 2/pi to 384 bits as an integer, x 2/pi is m F 2^(e - 384).
        // The bits of the product worth 4 or more are whole turns and drop out; the next two give
        // the quadrant and the 128 after them the fraction of a quadrant. What F leaves out is
        // below 2^(24 + 104 - 384) of a quadrant, for the largest float.
        Quadrant quadrantOf (float magnitudeX) noexcept
        {
            const std::uint32_t bits = bitsOfFloat (magnitudeX);
            const std::uint64_t m = (bits & 0x7fffffu) | 0x800000u; // the caller passes normal floats only
            const int e = (int) (bits >> 23) - 127 - 23;

            // The product m F, least significant word first, in 64-bit words.
            std::uint64_t product[twoOverPiWords + 1] {};
            std::uint64_t carry = 0;
            for (int i = twoOverPiWords - 1, out = 0; i >= 0; --i, ++out)
            {
                const unsigned __int128 p = (unsigned __int128) twoOverPi[i] * m + carry;
                product[out] = (std::uint64_t) p;
                carry = (std::uint64_t) (p >> 64);
            }
            product[twoOverPiWords] = carry;

            // The bit worth 2^-128 of a quadrant sits at index 256 - e.
            auto bitsFrom = [&product] (int lowest) -> std::uint64_t { // 64 bits from index lowest up
                const int word = lowest / 64, shift = lowest % 64;
                auto at = [&product] (int w) { return w >= 0 && w <= twoOverPiWords ? product[w] : 0u; };
                return shift == 0 ? at (word) : (at (word) >> shift) | (at (word + 1) << (64 - shift));
            };
            const int lowest = twoOverPiBits - 128 - e;
            const std::uint64_t fractionLow = bitsFrom (lowest), fractionHigh = bitsFrom (lowest + 64);
            int n = (int) (bitsFrom (lowest + 128) & 3u);

            // The fraction f in [0, 1) as a double-double: its top 53 bits, then the next 64.
            const double top = (double) (fractionHigh >> 11) * 0x1p-53;
            const std::uint64_t next = ((fractionHigh & 0x7ffu) << 53) | (fractionLow >> 11);
            DoubleDouble f = quickSumOf (top, (double) next * 0x1p-117);
            if (f.hi >= 0.5)
            {
                f = f - exactly (1.0);
                n = (n + 1) & 3;
            }
            return { n, f * halfPi };
        }

        // sin r and cos r for |r| <= pi/4, from their Taylor series to r^31 and r^30: the first
        // term left out is below 2^-110.
        DoubleDouble alternating (DoubleDouble c, int n) noexcept { return (n & 1) == 0 ? c : -c; }

        DoubleDouble sineNearZero (DoubleDouble r) noexcept
        {
            constexpr int lastPower = 15; // of r^2
            return r * hornerOf (r * r, lastPower, [] (int n) { return alternating (inverseFactorials.of[2 * n + 1], n); });
        }

        DoubleDouble cosineNearZero (DoubleDouble r) noexcept
        {
            constexpr int lastPower = 15;
            return hornerOf (r * r, lastPower, [] (int n) { return alternating (inverseFactorials.of[2 * n], n); });
        }
    }

    //==============================================================================
    float tanh (float y) noexcept
    {
        constexpr float roundsToOne = 10.0f; // tanh(10) = 1 - 4e-9, nearer 1 than the float below it
        // Below this tanh y = y (1 - y^2/3 ...) falls short of y by less than 2^-27 of it, under
        // the half step to the float below y: y is the correctly rounded result.
        constexpr float roundsToItself = 0x1p-13f;
        const float a = magnitude (y);
        if (isNaN (y))
            return y;
        if (a >= roundsToOne)
            return withSignOf (1.0f, y);
        if (a < roundsToItself)
            return asArithmeticSeesIt (y);

        // tanh a = (e^2a - 1) / (e^2a - 1 + 2)
        const DoubleDouble t = expMinusOneOf (exactly (2.0 * (double) a));
        return withSignOf (nearestFloat (t / (t + exactly (2.0))), y);
    }

    float exp2 (float t) noexcept
    {
        if (isNaN (t))
            return t;
        return expRounded (ln2, (double) t);
    }

    float exp10 (float x) noexcept
    {
        if (isNaN (x))
            return x;
        return expRounded (ln10, (double) x);
    }

    float sin (float x) noexcept
    {
        constexpr float quarterPi = 0.785398163f; // below pi/4: the argument needs no reduction
        // Below this sin x = x (1 - x^2/6 ...) falls short of x by less than 2^-26 of it, under the
        // half step to the float below x: x is the correctly rounded result (also where a
        // conversion from double would flush a result just below the smallest normal float).
        constexpr float roundsToItself = 0x1p-12f;
        const float a = magnitude (x);
        if (isNaN (x) || a == infinity)
            return notANumber;
        if (a < roundsToItself)
            return asArithmeticSeesIt (x);

        const Quadrant q = a < quarterPi ? Quadrant { 0, exactly ((double) a) } : quadrantOf (a);
        const DoubleDouble s = (q.n & 1) == 0 ? sineNearZero (q.r) : cosineNearZero (q.r);
        const float rounded = nearestFloat ((q.n & 2) == 0 ? s : -s);
        return x < 0.0f ? -rounded : rounded;
    }

    // The C library's rules for the special cases, then e^(exponent ln base).
    float pow (float base, float exponent) noexcept
    {
        if (exponent == 0.0f || base == 1.0f)
            return 1.0f;
        if (isNaN (base) || isNaN (exponent))
            return notANumber;

        const float a = magnitude (base);
        if (magnitude (exponent) == infinity)
        {
            if (a == 1.0f)
                return 1.0f;
            return (a > 1.0f) == (exponent > 0.0f) ? infinity : 0.0f;
        }

        // A negative base has a real power for whole exponents only; odd ones keep its sign.
        bool negative = false;
        if (bitsOfFloat (base) >> 31 != 0)
        {
            const bool whole = magnitude (exponent) >= 0x1p23f || (float) (std::int32_t) exponent == exponent;
            if (!whole && base != 0.0f)
                return notANumber;
            const bool odd = whole && magnitude (exponent) < 0x1p24f && ((std::int32_t) exponent & 1) != 0;
            negative = odd;
        }

        float result;
        if (a == 0.0f)
            result = exponent > 0.0f ? 0.0f : infinity;
        else if (a == infinity)
            result = exponent > 0.0f ? infinity : 0.0f;
        else
            result = expRounded (logOf (a), (double) exponent);
        return negative ? -result : result;
    }
}
