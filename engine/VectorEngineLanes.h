// The registers that the vector engine's kernels compute in, with the operations that the formulas
// name: for each instruction set a register of the SIMD library (xsimd::batch of floats, of
// integers and of doubles for an architecture), written once for all of them; and, for the
// portable code, a plain float. Uses xsimd (through XsimdVersions.h where its versions differ),
// EngineFormulas.h and EngineMaths.h, and the processor's instructions for the cases xsimd 8.1
// does not cover as the engine needs (conversions between floats and doubles, correctly rounded
// division on ARM64, taking eight interleaved pairs apart).
#pragma once

#include "EngineFormulas.h"
#include "EngineMaths.h"

#include "XsimdVersions.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace engine::lanes
{
    // The plain-float forms, for the one-lane registers of the portable code.
    using engine::clampTo;
    using engine::limitSample;
    using engine::maths::roundingShift;
    using engine::maths::scaleByRoundedPower;
    using engine::maths::toDoubles;
    using engine::maths::toFloats;
    using engine::select;
    using engine::shiftLeft;

    template <class A>
    using Floats = xsimd::batch<float, A>;
    template <class A>
    using Ints = xsimd::batch<std::int32_t, A>;
    template <class A>
    using Doubles = xsimd::batch<double, A>;

    // Every operation keeps the scalar semantics of EngineFormulas.h lane by lane: a comparison
    // with NaN is false, clamping takes the upper bound first and then the lower one, a select
    // takes whole lanes, and the sign of a zero comes through as the scalar code gives it. The
    // library's operators give that as they are; where its function for a case is an instruction
    // of other semantics on some processors, the choice is made here, once.

    // On x86-64 the library's min (a, b) and max (a, b) are the instructions, which are
    // a < b ? a : b and a > b ? a : b (the second operand where one is NaN), exactly the scalar
    // clamp's two steps. NEON's return NaN for a NaN operand and order the zeros, so there the
    // clamp compares and selects.
    template <class A>
    constexpr bool isX86 = std::is_base_of_v<xsimd::sse2, A> || std::is_base_of_v<xsimd::avx, A>;

    template <class A>
    constexpr bool minMaxAreTheClampSteps = isX86<A>;

    // Rounding down where the library gives it as the instruction: SSE4.1, AVX and later. (On
    // ARM64 it truncates through integers, which loses the sign of a zero.)
    template <class A>
    constexpr bool hasFloorInstruction = std::is_base_of_v<xsimd::sse4_1, A> || std::is_base_of_v<xsimd::avx, A>;

    template <class A, class T>
    DUZOZOD_ALWAYS_INLINE xsimd::batch<T, A> clampBatch (const xsimd::batch<T, A>& value, T lo, T hi) noexcept
    {
        using Batch = xsimd::batch<T, A>;
        if constexpr (minMaxAreTheClampSteps<A>)
            return xsimd::max (Batch (lo), xsimd::min (value, Batch (hi)));
        else
        {
            const Batch below = xsimd::select (value < Batch (hi), value, Batch (hi));
            return xsimd::select (below < Batch (lo), Batch (lo), below);
        }
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> clampTo (const Floats<A>& value, float lo, float hi) noexcept
    {
        return clampBatch (value, lo, hi);
    }

    // A select on a comparison of floats or of integers, for lanes of either.
    template <class A, class T, class U>
    DUZOZOD_ALWAYS_INLINE xsimd::batch<T, A> select (const xsimd::batch_bool<U, A>& mask, const xsimd::batch<T, A>& a,
                                                    const xsimd::batch<T, A>& b) noexcept
    {
        if constexpr (std::is_same_v<T, U>)
            return xsimd::select (mask, a, b);
        else
            return xsimd::select (simd::maskAs<T> (mask), a, b);
    }

    template <class A, class T>
    DUZOZOD_ALWAYS_INLINE bool anyOf (const xsimd::batch_bool<T, A>& mask) noexcept
    {
        return xsimd::any (mask);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> unionOfBits (const Floats<A>& a, const Floats<A>& b) noexcept
    {
        return a | b;
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> magnitudeOf (const Floats<A>& a) noexcept
    {
        return xsimd::abs (a);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Ints<A> bitsOf (const Floats<A>& a) noexcept
    {
        return simd::bitsAs<std::int32_t> (a);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> floatOfBits (const Ints<A>& a) noexcept
    {
        return simd::bitsAs<float> (a);
    }

    // Conversion toward zero (values well inside the range of int), and back.
    template <class A>
    DUZOZOD_ALWAYS_INLINE Ints<A> truncateToInt (const Floats<A>& a) noexcept
    {
        return xsimd::batch_cast<std::int32_t> (a);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> toFloat (const Ints<A>& a) noexcept
    {
        return xsimd::batch_cast<float> (a);
    }

    template <int places, class A>
    DUZOZOD_ALWAYS_INLINE Ints<A> shiftLeft (const Ints<A>& a) noexcept
    {
        return a << places;
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE auto isFinite (const Floats<A>& a) noexcept
    {
        return simd::maskAs<float> ((bitsOf (a) & Ints<A> (0x7fffffff)) < Ints<A> (0x7f800000));
    }

    // floor. Without an instruction for it: from the truncated value, one less where truncation
    // went up; values of 2^23 and more are whole already, and they, zeros (whose sign must stay),
    // infinities and NaN pass as they are.
    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> floorOf (const Floats<A>& x) noexcept
    {
        if constexpr (hasFloorInstruction<A>)
            return xsimd::floor (x);
        else
        {
            const Floats<A> truncated = toFloat (truncateToInt (x));
            const Floats<A> below = truncated - select (x < truncated, Floats<A> (1.0f), Floats<A> (0.0f));
            const Floats<A> magnitude = magnitudeOf (x);
            return select (Floats<A> (0.0f) < magnitude && magnitude < Floats<A> (8388608.0f), below, x);
        }
    }

    // The quotient, correctly rounded. The library (8.1) divides floats on ARM64 as on 32-bit ARM,
    // by a reciprocal estimate refined twice, which is not the quotient: there the engine uses the
    // division instructions themselves, for floats and doubles alike.
    template <class A, class T>
    DUZOZOD_ALWAYS_INLINE xsimd::batch<T, A> quotientOf (const xsimd::batch<T, A>& a, const xsimd::batch<T, A>& b) noexcept
    {
#if defined(__aarch64__)
        if constexpr (std::is_base_of_v<xsimd::neon64, A> && std::is_same_v<T, float>)
            return vdivq_f32 (a, b);
        else if constexpr (std::is_base_of_v<xsimd::neon64, A>)
            return vdivq_f64 (a, b);
        else
#endif
            return a / b;
    }

    // a * b + c for the fast forms of the engine's maths, fused where the instruction set has it
    // (their rounding is checked, not relied on).
    template <class A>
    DUZOZOD_ALWAYS_INLINE Doubles<A> multiplyAdd (const Doubles<A>& a, const Doubles<A>& b, const Doubles<A>& c) noexcept
    {
        return xsimd::fma (a, b, c);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Doubles<A> scaleByRoundedPower (const Doubles<A>& p, const Doubles<A>& shifted) noexcept
    {
        const auto exponent = simd::bitsAs<std::int64_t> (shifted) - simd::bitsAs<std::int64_t> (Doubles<A> (roundingShift));
        return simd::bitsAs<double> (simd::bitsAs<std::int64_t> (p) + (exponent << 52));
    }

    // Floats as doubles of the same values and back, rounding to nearest. The library (8.1) has no
    // conversion between registers of floats and of doubles (it converts element by element
    // through memory, where reading a whole register back from two half stores stalls the
    // processor): here alone the engine uses the instructions themselves, one to a half.
    template <class A>
    DUZOZOD_ALWAYS_INLINE void toDoubles (const Floats<A>& a, Doubles<A>* out) noexcept
    {
#if defined(__AVX__)
        if constexpr (Floats<A>::size == 8)
        {
            const __m256 v = a;
            out[0] = _mm256_cvtps_pd (_mm256_castps256_ps128 (v));
            out[1] = _mm256_cvtps_pd (_mm256_extractf128_ps (v, 1));
        }
        else
#endif
        {
#if defined(__SSE2__) || defined(_M_X64)
            const __m128 v = a;
            out[0] = _mm_cvtps_pd (v);
            out[1] = _mm_cvtps_pd (_mm_movehl_ps (v, v));
#elif defined(__aarch64__)
            const float32x4_t v = a;
            out[0] = vcvt_f64_f32 (vget_low_f32 (v));
            out[1] = vcvt_high_f64_f32 (v);
#endif
        }
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> toFloats (const Doubles<A>* d) noexcept
    {
#if defined(__AVX__)
        if constexpr (Floats<A>::size == 8)
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (d[0])), _mm256_cvtpd_ps (d[1]), 1);
        else
#endif
        {
#if defined(__SSE2__) || defined(_M_X64)
            return _mm_movelh_ps (_mm_cvtpd_ps (d[0]), _mm_cvtpd_ps (d[1]));
#elif defined(__aarch64__)
            return vcvt_high_f32_f64 (vcvt_f32_f64 (d[0]), d[1]);
#endif
        }
    }

    //==============================================================================
    // The four-lane register of the filter recursion, 128 bits on every instruction set: pairs of
    // lanes moved as one double.
    template <class A>
    DUZOZOD_ALWAYS_INLINE Doubles<A> asPairs (const Floats<A>& a) noexcept
    {
        return simd::bitsAs<double> (a);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> fromPairs (const Doubles<A>& a) noexcept
    {
        return simd::bitsAs<float> (a);
    }

    // Two lanes from memory, the others zero.
    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> loadLowPairOf (const float* p, Floats<A>*) noexcept
    {
        double pair;
        std::memcpy (&pair, p, sizeof pair);
        return fromPairs (Doubles<A> { pair, 0.0 });
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> fromArrayOf (const float* p, Floats<A>*) noexcept
    {
        return Floats<A>::load_unaligned (p);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE void toArray (const Floats<A>& a, float* p) noexcept
    {
        a.store_unaligned (p);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE void storePair (const Floats<A>& a, std::size_t which, float* p) noexcept
    {
        const double pair = asPairs (a).get (which);
        std::memcpy (p, &pair, sizeof pair);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE void storeLowPair (const Floats<A>& a, float* p) noexcept
    {
        storePair (a, 0, p);
    }

    template <class A>
    DUZOZOD_ALWAYS_INLINE void storeHighPair (const Floats<A>& a, float* p) noexcept
    {
        storePair (a, 1, p);
    }

    // The low half of a, then the low half of b.
    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> joinLowHalves (const Floats<A>& a, const Floats<A>& b) noexcept
    {
        return fromPairs (xsimd::zip_lo (asPairs (a), asPairs (b)));
    }

    // The low half of a, then the high half of b.
    template <class A>
    DUZOZOD_ALWAYS_INLINE Floats<A> lowOfFirstHighOfSecond (const Floats<A>& a, const Floats<A>& b) noexcept
    {
        return fromPairs (xsimd::select (simd::MaskConstant<double, A, true, false> {}, asPairs (a), asPairs (b)));
    }

    //==============================================================================
    // Left and right lanes interleaved in memory (left, right, left, right...), as the recursion
    // reads and writes pairs, and back.
    template <class A>
    DUZOZOD_ALWAYS_INLINE void storeInterleaved (const Floats<A>& left, const Floats<A>& right, float* p) noexcept
    {
        const Floats<A> l = simd::inZipOrder (left), r = simd::inZipOrder (right);
        xsimd::zip_lo (l, r).store_unaligned (p);
        xsimd::zip_hi (l, r).store_unaligned (p + Floats<A>::size);
    }

    // Each register's lefts, then its rights; then the halves of both joined. For eight lanes the
    // library (8.1) has no two-register shuffle, and its one-register permutes with blends take
    // six operations and two index registers where two shuffles of two registers take four: there
    // the engine uses the instructions themselves.
    template <class A>
    DUZOZOD_ALWAYS_INLINE void loadInterleaved (const float* p, Floats<A>& left, Floats<A>& right) noexcept
    {
#if defined(__AVX__)
        if constexpr (Floats<A>::size == 8)
        {
            const __m256 a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8);
            const __m256 first = _mm256_permute2f128_ps (a, b, 0x20), second = _mm256_permute2f128_ps (a, b, 0x31);
            left = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
            right = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
        }
        else
#endif
        {
            using Order = simd::Indices<A, 0, 2, 1, 3>;
            const Floats<A> a = Floats<A>::load_unaligned (p), b = Floats<A>::load_unaligned (p + Floats<A>::size);
            const Doubles<A> x = asPairs (xsimd::swizzle (a, Order {})), y = asPairs (xsimd::swizzle (b, Order {}));
            left = fromPairs (xsimd::zip_lo (x, y));
            right = fromPairs (xsimd::zip_hi (x, y));
        }
    }

    // What the pipeline needs to know of a register type: its lanes, the integers and doubles that
    // go with it, and how it meets memory.
    template <typename Register>
    struct LaneTraits;

    template <class A>
    struct LaneTraits<Floats<A>>
    {
        static constexpr int width = (int) Floats<A>::size;
        using Int = Ints<A>;
        using Mask = xsimd::batch_bool<float, A>;
        using Double = Doubles<A>;
        static constexpr int doublesPerRegister = 2;
        static Floats<A> load (const float* p) noexcept { return Floats<A>::load_unaligned (p); }
        static Ints<A> loadInts (const std::int32_t* p) noexcept { return Ints<A>::load_unaligned (p); }
        static void store (const Floats<A>& a, float* p) noexcept { a.store_unaligned (p); }
    };

    template <class A>
    struct LaneTraits<Doubles<A>>
    {
        using Float = Floats<A>;
    };

    //==============================================================================
    // One lane: a plain float, with the lane operations of EngineFormulas.h. The portable code
    // computes in packs of these.
    struct Floats1;

    struct Doubles1
    {
        double v;
        Doubles1() = default;
        explicit Doubles1 (double x) noexcept : v (x) {}
    };

    DUZOZOD_ALWAYS_INLINE Doubles1 operator+ (Doubles1 a, Doubles1 b) noexcept { return Doubles1 (a.v + b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles1 operator- (Doubles1 a, Doubles1 b) noexcept { return Doubles1 (a.v - b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles1 operator* (Doubles1 a, Doubles1 b) noexcept { return Doubles1 (a.v * b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles1 quotientOf (Doubles1 a, Doubles1 b) noexcept { return Doubles1 (a.v / b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles1 multiplyAdd (Doubles1 a, Doubles1 b, Doubles1 c) noexcept { return a * b + c; }
    DUZOZOD_ALWAYS_INLINE Doubles1 scaleByRoundedPower (Doubles1 p, Doubles1 shifted) noexcept
    {
        return Doubles1 (engine::maths::scaleByRoundedPower (p.v, shifted.v));
    }

    struct Floats1
    {
        float v;
        Floats1() = default;
        explicit Floats1 (float x) noexcept : v (x) {}
    };

    template <>
    struct LaneTraits<Floats1>
    {
        static constexpr int width = 1;
        using Int = std::int32_t;
        using Mask = bool;
        using Double = Doubles1;
        static constexpr int doublesPerRegister = 1;
        static Floats1 load (const float* p) noexcept { return Floats1 (*p); }
        static std::int32_t loadInts (const std::int32_t* p) noexcept { return *p; }
        static void store (Floats1 a, float* p) noexcept { *p = a.v; }
    };

    template <>
    struct LaneTraits<Doubles1>
    {
        using Float = Floats1;
    };

    DUZOZOD_ALWAYS_INLINE Floats1 operator+ (Floats1 a, Floats1 b) noexcept { return Floats1 (a.v + b.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 operator- (Floats1 a, Floats1 b) noexcept { return Floats1 (a.v - b.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 operator* (Floats1 a, Floats1 b) noexcept { return Floats1 (a.v * b.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 quotientOf (Floats1 a, Floats1 b) noexcept { return Floats1 (a.v / b.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 operator- (Floats1 a) noexcept { return Floats1 (-a.v); }
    DUZOZOD_ALWAYS_INLINE bool operator== (Floats1 a, Floats1 b) noexcept { return a.v == b.v; }
    DUZOZOD_ALWAYS_INLINE bool operator<(Floats1 a, Floats1 b) noexcept { return a.v < b.v; }
    DUZOZOD_ALWAYS_INLINE bool operator<= (Floats1 a, Floats1 b) noexcept { return a.v <= b.v; }
    DUZOZOD_ALWAYS_INLINE bool operator> (Floats1 a, Floats1 b) noexcept { return a.v > b.v; }
    DUZOZOD_ALWAYS_INLINE bool operator>= (Floats1 a, Floats1 b) noexcept { return a.v >= b.v; }
    DUZOZOD_ALWAYS_INLINE bool anyOf (bool a) noexcept { return a; }
    DUZOZOD_ALWAYS_INLINE Floats1 select (bool m, Floats1 a, Floats1 b) noexcept { return m ? a : b; }
    DUZOZOD_ALWAYS_INLINE Floats1 clampTo (Floats1 value, float lo, float hi) noexcept { return Floats1 (engine::clampTo (value.v, lo, hi)); }
    DUZOZOD_ALWAYS_INLINE Floats1 unionOfBits (Floats1 a, Floats1 b) noexcept
    {
        return Floats1 (engine::floatOfBits (engine::bitsOf (a.v) | engine::bitsOf (b.v)));
    }
    DUZOZOD_ALWAYS_INLINE Floats1 magnitudeOf (Floats1 a) noexcept { return Floats1 (std::abs (a.v)); }
    DUZOZOD_ALWAYS_INLINE void toDoubles (Floats1 a, Doubles1* out) noexcept { out[0] = Doubles1 (a.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 toFloats (const Doubles1* d) noexcept { return Floats1 ((float) d[0].v); }
    DUZOZOD_ALWAYS_INLINE std::int32_t bitsOf (Floats1 a) noexcept { return engine::bitsOf (a.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 floatOfBits (std::int32_t a) noexcept { return Floats1 (engine::floatOfBits (a)); }
    DUZOZOD_ALWAYS_INLINE std::int32_t truncateToInt (Floats1 a) noexcept { return engine::truncateToInt (a.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 toFloat (std::int32_t a) noexcept { return Floats1 (engine::toFloat (a)); }
    DUZOZOD_ALWAYS_INLINE bool isFinite (Floats1 a) noexcept { return engine::isFinite (a.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 floorOf (Floats1 a) noexcept { return Floats1 (engine::floorOf (a.v)); }
    DUZOZOD_ALWAYS_INLINE void storeInterleaved (Floats1 left, Floats1 right, float* p) noexcept
    {
        p[0] = left.v;
        p[1] = right.v;
    }
    DUZOZOD_ALWAYS_INLINE void loadInterleaved (const float* p, Floats1& left, Floats1& right) noexcept
    {
        left = Floats1 (p[0]);
        right = Floats1 (p[1]);
    }

}
