// The lane types that the vector engine's kernels compute in (a register of floats, of integers
// and of comparison results for each instruction set the file is compiled for, a pack of such
// registers, and the four-lane register of the filter recursion), using only the compiler's
// intrinsics, EngineFormulas.h and BlockMaths.h. Each kernel file includes it once, inside a namespace of its
// own (DUZOZOD_KERNEL_NAMESPACE), so that code compiled for different instruction sets never
// shares a symbol.
#pragma once

#include "BlockMaths.h"
#include "EngineFormulas.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define DUZOZOD_HAS_SSE2 1
#else
#define DUZOZOD_HAS_SSE2 0
#endif

#if defined(__AVX2__)
#define DUZOZOD_HAS_AVX2 1
#else
#define DUZOZOD_HAS_AVX2 0
#endif

#ifndef DUZOZOD_KERNEL_NAMESPACE
#error "Define DUZOZOD_KERNEL_NAMESPACE before including the vector engine's kernels"
#endif

namespace engine::DUZOZOD_KERNEL_NAMESPACE
{
    // The plain-float forms, for the one-lane registers of the portable code.
    using engine::clampTo;
    using engine::limitSample;
    using engine::scaleByRoundedPower;
    using engine::select;
    using engine::shiftLeft;
    using engine::toDoubles;
    using engine::toFloats;

    // The four-lane register of the filter recursion: two lanes from memory (the rest zero), one
    // from an array of four, and back.
    template <typename Quad>
    Quad loadLowPair (const float* p) noexcept;
    template <typename Quad>
    Quad fromArray (const float* p) noexcept;

    // Every operation keeps the scalar semantics of EngineFormulas.h lane by lane: a comparison
    // with NaN is false, clamping takes the upper bound first and then the lower one, a select
    // takes whole lanes, and the sign of a zero comes through as the scalar code gives it.

#if DUZOZOD_HAS_SSE2
    //==============================================================================
    // Four lanes in an SSE2 register.
    struct Ints4
    {
        __m128i v;
        Ints4() = default;
        Ints4 (__m128i x) noexcept : v (x) {}
        explicit Ints4 (std::int32_t x) noexcept : v (_mm_set1_epi32 (x)) {}
        static Ints4 load (const std::int32_t* p) noexcept { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }
    };

    struct Mask4
    {
        __m128 v;
    };

    struct Floats4;

    struct Doubles2
    {
        using Float = Floats4;
        __m128d v;
        Doubles2() = default;
        Doubles2 (__m128d x) noexcept : v (x) {}
        explicit Doubles2 (double x) noexcept : v (_mm_set1_pd (x)) {}
    };

    DUZOZOD_ALWAYS_INLINE Doubles2 operator+ (Doubles2 a, Doubles2 b) noexcept { return _mm_add_pd (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles2 operator- (Doubles2 a, Doubles2 b) noexcept { return _mm_sub_pd (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles2 operator* (Doubles2 a, Doubles2 b) noexcept { return _mm_mul_pd (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles2 multiplyAdd (Doubles2 a, Doubles2 b, Doubles2 c) noexcept { return a * b + c; }

    DUZOZOD_ALWAYS_INLINE Doubles2 clampTo (Doubles2 value, double lo, double hi) noexcept
    {
        return _mm_max_pd (_mm_set1_pd (lo), _mm_min_pd (value.v, _mm_set1_pd (hi)));
    }

    DUZOZOD_ALWAYS_INLINE Doubles2 scaleByRoundedPower (Doubles2 p, Doubles2 shifted) noexcept
    {
        const __m128i exponent = _mm_sub_epi64 (_mm_castpd_si128 (shifted.v), _mm_castpd_si128 (_mm_set1_pd (roundingShift)));
        return _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (p.v), _mm_slli_epi64 (exponent, 52)));
    }

    struct Floats4
    {
        static constexpr int width = 4;
        using Int = Ints4;
        using Mask = Mask4;
        using Double = Doubles2;
        static constexpr int doublesPerRegister = 2;

        __m128 v;
        Floats4() = default;
        Floats4 (__m128 x) noexcept : v (x) {}
        explicit Floats4 (float x) noexcept : v (_mm_set1_ps (x)) {}

        static Floats4 load (const float* p) noexcept { return _mm_loadu_ps (p); }
        void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
    };

    DUZOZOD_ALWAYS_INLINE Floats4 operator+ (Floats4 a, Floats4 b) noexcept { return _mm_add_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats4 operator- (Floats4 a, Floats4 b) noexcept { return _mm_sub_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats4 operator* (Floats4 a, Floats4 b) noexcept { return _mm_mul_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats4 operator/ (Floats4 a, Floats4 b) noexcept { return _mm_div_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats4 operator- (Floats4 a) noexcept { return _mm_xor_ps (a.v, _mm_set1_ps (-0.0f)); }
    DUZOZOD_ALWAYS_INLINE Mask4 operator== (Floats4 a, Floats4 b) noexcept { return { _mm_cmpeq_ps (a.v, b.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask4 operator<(Floats4 a, Floats4 b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask4 operator<= (Floats4 a, Floats4 b) noexcept { return { _mm_cmple_ps (a.v, b.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask4 operator> (Floats4 a, Floats4 b) noexcept { return { _mm_cmplt_ps (b.v, a.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask4 operator>= (Floats4 a, Floats4 b) noexcept { return { _mm_cmple_ps (b.v, a.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask4 operator&& (Mask4 a, Mask4 b) noexcept { return { _mm_and_ps (a.v, b.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask4 operator|| (Mask4 a, Mask4 b) noexcept { return { _mm_or_ps (a.v, b.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask4 operator!(Mask4 a) noexcept { return { _mm_xor_ps (a.v, _mm_castsi128_ps (_mm_set1_epi32 (-1))) }; }
    DUZOZOD_ALWAYS_INLINE bool anyOf (Mask4 a) noexcept { return _mm_movemask_ps (a.v) != 0; }

#if DUZOZOD_HAS_AVX2
    DUZOZOD_ALWAYS_INLINE Floats4 select (Mask4 m, Floats4 a, Floats4 b) noexcept
    {
        return _mm_blendv_ps (b.v, a.v, m.v);
    }
#else
    DUZOZOD_ALWAYS_INLINE Floats4 select (Mask4 m, Floats4 a, Floats4 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (m.v, a.v), _mm_andnot_ps (m.v, b.v));
    }
#endif

    DUZOZOD_ALWAYS_INLINE Ints4 select (Mask4 m, Ints4 a, Ints4 b) noexcept
    {
        return _mm_castps_si128 (select (m, Floats4 (_mm_castsi128_ps (a.v)), Floats4 (_mm_castsi128_ps (b.v))).v);
    }

    // _mm_min_ps (a, b) is a < b ? a : b: min (value, hi) is std::min (hi, value), NaN giving hi.
    // _mm_max_ps (lo, value) is lo > value ? lo : value, which is value < lo ? lo : value.
    DUZOZOD_ALWAYS_INLINE Floats4 clampTo (Floats4 value, float lo, float hi) noexcept
    {
        return _mm_max_ps (_mm_set1_ps (lo), _mm_min_ps (value.v, _mm_set1_ps (hi)));
    }

    DUZOZOD_ALWAYS_INLINE Floats4 unionOfBits (Floats4 a, Floats4 b) noexcept { return _mm_or_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats4 magnitudeOf (Floats4 a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v); }

    DUZOZOD_ALWAYS_INLINE void toDoubles (Floats4 a, Doubles2* out) noexcept
    {
        out[0] = _mm_cvtps_pd (a.v);
        out[1] = _mm_cvtps_pd (_mm_movehl_ps (a.v, a.v));
    }

    DUZOZOD_ALWAYS_INLINE Floats4 toFloats (const Doubles2* d) noexcept
    {
        return _mm_movelh_ps (_mm_cvtpd_ps (d[0].v), _mm_cvtpd_ps (d[1].v));
    }

    DUZOZOD_ALWAYS_INLINE Ints4 bitsOf (Floats4 a) noexcept { return _mm_castps_si128 (a.v); }
    DUZOZOD_ALWAYS_INLINE Floats4 floatOfBits (Ints4 a) noexcept { return _mm_castsi128_ps (a.v); }
    DUZOZOD_ALWAYS_INLINE Ints4 truncateToInt (Floats4 a) noexcept { return _mm_cvttps_epi32 (a.v); }
    DUZOZOD_ALWAYS_INLINE Floats4 toFloat (Ints4 a) noexcept { return _mm_cvtepi32_ps (a.v); }
    DUZOZOD_ALWAYS_INLINE Ints4 operator+ (Ints4 a, Ints4 b) noexcept { return _mm_add_epi32 (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Ints4 operator- (Ints4 a, Ints4 b) noexcept { return _mm_sub_epi32 (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Ints4 operator& (Ints4 a, Ints4 b) noexcept { return _mm_and_si128 (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Ints4 operator^ (Ints4 a, Ints4 b) noexcept { return _mm_xor_si128 (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Mask4 operator== (Ints4 a, Ints4 b) noexcept { return { _mm_castsi128_ps (_mm_cmpeq_epi32 (a.v, b.v)) }; }
    DUZOZOD_ALWAYS_INLINE Mask4 operator<(Ints4 a, Ints4 b) noexcept { return { _mm_castsi128_ps (_mm_cmplt_epi32 (a.v, b.v)) }; }

    template <int places>
    DUZOZOD_ALWAYS_INLINE Ints4 shiftLeft (Ints4 a) noexcept
    {
        return _mm_slli_epi32 (a.v, places);
    }

    DUZOZOD_ALWAYS_INLINE Mask4 isFinite (Floats4 a) noexcept
    {
        return { _mm_castsi128_ps (_mm_cmplt_epi32 (_mm_and_si128 (_mm_castps_si128 (a.v), _mm_set1_epi32 (0x7fffffff)),
                                                    _mm_set1_epi32 (0x7f800000))) };
    }

    // floor: from the truncated value, one less where truncation went up. Values of 2^23 and
    // more are whole already, and they, zeros (whose sign must stay), infinities and NaN pass as
    // they are.
    DUZOZOD_ALWAYS_INLINE Floats4 floorOf (Floats4 x) noexcept
    {
        const Floats4 truncated = _mm_cvtepi32_ps (_mm_cvttps_epi32 (x.v));
        const Floats4 below = truncated - select (x < truncated, Floats4 (1.0f), Floats4 (0.0f));
        const Floats4 magnitude = magnitudeOf (x);
        return select (Floats4 (0.0f) < magnitude && magnitude < Floats4 (8388608.0f), below, x);
    }

    // Two lanes in the low half, from and to memory, and the halves of one register put together.
    template <>
    DUZOZOD_ALWAYS_INLINE Floats4 loadLowPair<Floats4> (const float* p) noexcept
    {
        return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)));
    }

    DUZOZOD_ALWAYS_INLINE void storeLowPair (Floats4 a, float* p) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), a.v); }
    DUZOZOD_ALWAYS_INLINE void storeHighPair (Floats4 a, float* p) noexcept { _mm_storeh_pi (reinterpret_cast<__m64*> (p), a.v); }

    // The low half of a, then the low half of b.
    DUZOZOD_ALWAYS_INLINE Floats4 joinLowHalves (Floats4 a, Floats4 b) noexcept { return _mm_movelh_ps (a.v, b.v); }

    // The low half of a, then the high half of b.
    DUZOZOD_ALWAYS_INLINE Floats4 lowOfFirstHighOfSecond (Floats4 a, Floats4 b) noexcept
    {
        return _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0));
    }

    // Left and right lanes interleaved in memory, as the recursion reads and writes pairs.
    DUZOZOD_ALWAYS_INLINE void storeInterleaved (Floats4 left, Floats4 right, float* p) noexcept
    {
        _mm_storeu_ps (p, _mm_unpacklo_ps (left.v, right.v));
        _mm_storeu_ps (p + 4, _mm_unpackhi_ps (left.v, right.v));
    }

    DUZOZOD_ALWAYS_INLINE void loadInterleaved (const float* p, Floats4& left, Floats4& right) noexcept
    {
        const __m128 a = _mm_loadu_ps (p), b = _mm_loadu_ps (p + 4);
        left = _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
        right = _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
    }

    DUZOZOD_ALWAYS_INLINE void toArray (Floats4 a, float* p) noexcept { _mm_storeu_ps (p, a.v); }
    template <>
    DUZOZOD_ALWAYS_INLINE Floats4 fromArray<Floats4> (const float* p) noexcept
    {
        return _mm_loadu_ps (p);
    }
#endif

#if DUZOZOD_HAS_AVX2
    //==============================================================================
    // Eight lanes in an AVX2 register.
    struct Ints8
    {
        __m256i v;
        Ints8() = default;
        Ints8 (__m256i x) noexcept : v (x) {}
        explicit Ints8 (std::int32_t x) noexcept : v (_mm256_set1_epi32 (x)) {}
        static Ints8 load (const std::int32_t* p) noexcept { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)); }
    };

    struct Mask8
    {
        __m256 v;
    };

    struct Floats8;

    struct Doubles4
    {
        using Float = Floats8;
        __m256d v;
        Doubles4() = default;
        Doubles4 (__m256d x) noexcept : v (x) {}
        explicit Doubles4 (double x) noexcept : v (_mm256_set1_pd (x)) {}
    };

    DUZOZOD_ALWAYS_INLINE Doubles4 operator+ (Doubles4 a, Doubles4 b) noexcept { return _mm256_add_pd (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles4 operator- (Doubles4 a, Doubles4 b) noexcept { return _mm256_sub_pd (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles4 operator* (Doubles4 a, Doubles4 b) noexcept { return _mm256_mul_pd (a.v, b.v); }
    // a * b + c, fused where the file is compiled with FMA: for the power of two of the modulation
    // factor, whose rounding settledModulationFactor checks rather than relies on.
    DUZOZOD_ALWAYS_INLINE Doubles4 multiplyAdd (Doubles4 a, Doubles4 b, Doubles4 c) noexcept
    {
#if defined(__FMA__)
        return _mm256_fmadd_pd (a.v, b.v, c.v);
#else
        return a * b + c;
#endif
    }

    DUZOZOD_ALWAYS_INLINE Doubles4 clampTo (Doubles4 value, double lo, double hi) noexcept
    {
        return _mm256_max_pd (_mm256_set1_pd (lo), _mm256_min_pd (value.v, _mm256_set1_pd (hi)));
    }

    DUZOZOD_ALWAYS_INLINE Doubles4 scaleByRoundedPower (Doubles4 p, Doubles4 shifted) noexcept
    {
        const __m256i exponent = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted.v), _mm256_castpd_si256 (_mm256_set1_pd (roundingShift)));
        return _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (p.v), _mm256_slli_epi64 (exponent, 52)));
    }

    struct Floats8
    {
        static constexpr int width = 8;
        using Int = Ints8;
        using Mask = Mask8;
        using Double = Doubles4;
        static constexpr int doublesPerRegister = 2;

        __m256 v;
        Floats8() = default;
        Floats8 (__m256 x) noexcept : v (x) {}
        explicit Floats8 (float x) noexcept : v (_mm256_set1_ps (x)) {}

        static Floats8 load (const float* p) noexcept { return _mm256_loadu_ps (p); }
        void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }
    };

    DUZOZOD_ALWAYS_INLINE Floats8 operator+ (Floats8 a, Floats8 b) noexcept { return _mm256_add_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats8 operator- (Floats8 a, Floats8 b) noexcept { return _mm256_sub_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats8 operator* (Floats8 a, Floats8 b) noexcept { return _mm256_mul_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats8 operator/ (Floats8 a, Floats8 b) noexcept { return _mm256_div_ps (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Floats8 operator- (Floats8 a) noexcept { return _mm256_xor_ps (a.v, _mm256_set1_ps (-0.0f)); }
    DUZOZOD_ALWAYS_INLINE Mask8 operator== (Floats8 a, Floats8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) }; }
    DUZOZOD_ALWAYS_INLINE Mask8 operator<(Floats8 a, Floats8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) }; }
    DUZOZOD_ALWAYS_INLINE Mask8 operator<= (Floats8 a, Floats8 b) noexcept { return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) }; }
    DUZOZOD_ALWAYS_INLINE Mask8 operator> (Floats8 a, Floats8 b) noexcept { return { _mm256_cmp_ps (b.v, a.v, _CMP_LT_OQ) }; }
    DUZOZOD_ALWAYS_INLINE Mask8 operator>= (Floats8 a, Floats8 b) noexcept { return { _mm256_cmp_ps (b.v, a.v, _CMP_LE_OQ) }; }
    DUZOZOD_ALWAYS_INLINE Mask8 operator&& (Mask8 a, Mask8 b) noexcept { return { _mm256_and_ps (a.v, b.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask8 operator|| (Mask8 a, Mask8 b) noexcept { return { _mm256_or_ps (a.v, b.v) }; }
    DUZOZOD_ALWAYS_INLINE Mask8 operator!(Mask8 a) noexcept { return { _mm256_xor_ps (a.v, _mm256_castsi256_ps (_mm256_set1_epi32 (-1))) }; }
    DUZOZOD_ALWAYS_INLINE bool anyOf (Mask8 a) noexcept { return _mm256_movemask_ps (a.v) != 0; }

    DUZOZOD_ALWAYS_INLINE Floats8 select (Mask8 m, Floats8 a, Floats8 b) noexcept { return _mm256_blendv_ps (b.v, a.v, m.v); }
    DUZOZOD_ALWAYS_INLINE Ints8 select (Mask8 m, Ints8 a, Ints8 b) noexcept
    {
        return _mm256_castps_si256 (_mm256_blendv_ps (_mm256_castsi256_ps (b.v), _mm256_castsi256_ps (a.v), m.v));
    }

    DUZOZOD_ALWAYS_INLINE Floats8 clampTo (Floats8 value, float lo, float hi) noexcept
    {
        return _mm256_max_ps (_mm256_set1_ps (lo), _mm256_min_ps (value.v, _mm256_set1_ps (hi)));
    }

    DUZOZOD_ALWAYS_INLINE void toDoubles (Floats8 a, Doubles4* out) noexcept
    {
        out[0] = _mm256_cvtps_pd (_mm256_castps256_ps128 (a.v));
        out[1] = _mm256_cvtps_pd (_mm256_extractf128_ps (a.v, 1));
    }

    DUZOZOD_ALWAYS_INLINE Floats8 toFloats (const Doubles4* d) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (d[0].v)), _mm256_cvtpd_ps (d[1].v), 1);
    }

    DUZOZOD_ALWAYS_INLINE Ints8 bitsOf (Floats8 a) noexcept { return _mm256_castps_si256 (a.v); }
    DUZOZOD_ALWAYS_INLINE Floats8 floatOfBits (Ints8 a) noexcept { return _mm256_castsi256_ps (a.v); }
    DUZOZOD_ALWAYS_INLINE Ints8 truncateToInt (Floats8 a) noexcept { return _mm256_cvttps_epi32 (a.v); }
    DUZOZOD_ALWAYS_INLINE Floats8 toFloat (Ints8 a) noexcept { return _mm256_cvtepi32_ps (a.v); }
    DUZOZOD_ALWAYS_INLINE Ints8 operator+ (Ints8 a, Ints8 b) noexcept { return _mm256_add_epi32 (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Ints8 operator- (Ints8 a, Ints8 b) noexcept { return _mm256_sub_epi32 (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Ints8 operator& (Ints8 a, Ints8 b) noexcept { return _mm256_and_si256 (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Ints8 operator^ (Ints8 a, Ints8 b) noexcept { return _mm256_xor_si256 (a.v, b.v); }
    DUZOZOD_ALWAYS_INLINE Mask8 operator== (Ints8 a, Ints8 b) noexcept { return { _mm256_castsi256_ps (_mm256_cmpeq_epi32 (a.v, b.v)) }; }
    DUZOZOD_ALWAYS_INLINE Mask8 operator<(Ints8 a, Ints8 b) noexcept { return { _mm256_castsi256_ps (_mm256_cmpgt_epi32 (b.v, a.v)) }; }

    template <int places>
    DUZOZOD_ALWAYS_INLINE Ints8 shiftLeft (Ints8 a) noexcept
    {
        return _mm256_slli_epi32 (a.v, places);
    }

    DUZOZOD_ALWAYS_INLINE Floats8 magnitudeOf (Floats8 a) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), a.v); }

    DUZOZOD_ALWAYS_INLINE Mask8 isFinite (Floats8 a) noexcept
    {
        return { _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (0x7f800000),
                                                          _mm256_and_si256 (_mm256_castps_si256 (a.v),
                                                                            _mm256_set1_epi32 (0x7fffffff)))) };
    }

    DUZOZOD_ALWAYS_INLINE Floats8 floorOf (Floats8 x) noexcept { return _mm256_round_ps (x.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }

    DUZOZOD_ALWAYS_INLINE void storeInterleaved (Floats8 left, Floats8 right, float* p) noexcept
    {
        const __m256 low = _mm256_unpacklo_ps (left.v, right.v), high = _mm256_unpackhi_ps (left.v, right.v);
        _mm256_storeu_ps (p, _mm256_permute2f128_ps (low, high, 0x20));
        _mm256_storeu_ps (p + 8, _mm256_permute2f128_ps (low, high, 0x31));
    }

    DUZOZOD_ALWAYS_INLINE void loadInterleaved (const float* p, Floats8& left, Floats8& right) noexcept
    {
        const __m256 a = _mm256_loadu_ps (p), b = _mm256_loadu_ps (p + 8);
        const __m256 first = _mm256_permute2f128_ps (a, b, 0x20), second = _mm256_permute2f128_ps (a, b, 0x31);
        left = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
        right = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
    }
#endif

    //==============================================================================
    // One lane: a plain float, with the lane operations of EngineFormulas.h. The portable code
    // computes in packs of these.
    struct Floats1;

    struct Doubles1
    {
        using Float = Floats1;
        double v;
        Doubles1() = default;
        explicit Doubles1 (double x) noexcept : v (x) {}
    };

    DUZOZOD_ALWAYS_INLINE Doubles1 operator+ (Doubles1 a, Doubles1 b) noexcept { return Doubles1 (a.v + b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles1 operator- (Doubles1 a, Doubles1 b) noexcept { return Doubles1 (a.v - b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles1 operator* (Doubles1 a, Doubles1 b) noexcept { return Doubles1 (a.v * b.v); }
    DUZOZOD_ALWAYS_INLINE Doubles1 multiplyAdd (Doubles1 a, Doubles1 b, Doubles1 c) noexcept { return a * b + c; }
    DUZOZOD_ALWAYS_INLINE Doubles1 clampTo (Doubles1 value, double lo, double hi) noexcept { return Doubles1 (engine::clampTo (value.v, lo, hi)); }
    DUZOZOD_ALWAYS_INLINE Doubles1 scaleByRoundedPower (Doubles1 p, Doubles1 shifted) noexcept
    {
        return Doubles1 (engine::scaleByRoundedPower (p.v, shifted.v));
    }

    struct Floats1
    {
        static constexpr int width = 1;
        using Int = std::int32_t;
        using Mask = bool;
        using Double = Doubles1;
        static constexpr int doublesPerRegister = 1;

        float v;
        Floats1() = default;
        explicit Floats1 (float x) noexcept : v (x) {}

        static Floats1 load (const float* p) noexcept { return Floats1 (*p); }
        void store (float* p) const noexcept { *p = v; }
    };

    DUZOZOD_ALWAYS_INLINE Floats1 operator+ (Floats1 a, Floats1 b) noexcept { return Floats1 (a.v + b.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 operator- (Floats1 a, Floats1 b) noexcept { return Floats1 (a.v - b.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 operator* (Floats1 a, Floats1 b) noexcept { return Floats1 (a.v * b.v); }
    DUZOZOD_ALWAYS_INLINE Floats1 operator/ (Floats1 a, Floats1 b) noexcept { return Floats1 (a.v / b.v); }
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

    //==============================================================================
    // A pack of registers worked on together: each operation is issued on every register in turn,
    // so the processor always has that many independent chains to overlap. The lanes run through
    // the registers in order, lane 0 first.
    template <typename Register, int count>
    struct Pack
    {
        static constexpr int numRegisters = count;
        static constexpr int width = Register::width * count;
        using Reg = Register;

        Register r[(std::size_t) count];

        Pack() = default;
        explicit Pack (float x) noexcept
        {
            for (auto& reg : r)
                reg = Register (x);
        }

        explicit Pack (double x) noexcept
        {
            for (auto& reg : r)
                reg = Register (x);
        }

        static Pack load (const float* p) noexcept
        {
            Pack out;
            for (int i = 0; i < count; ++i)
                out.r[i] = Register::load (p + i * Register::width);
            return out;
        }

        void store (float* p) const noexcept
        {
            for (int i = 0; i < count; ++i)
                r[i].store (p + i * Register::width);
        }
    };

    template <typename Register, int count>
    struct IntPack
    {
        using Int = typename Register::Int;
        static constexpr int width = Register::width * count;
        Int r[(std::size_t) count];

        IntPack() = default;
        explicit IntPack (std::int32_t x) noexcept
        {
            for (auto& reg : r)
                reg = Int (x);
        }

        static IntPack load (const std::int32_t* p) noexcept
        {
            IntPack out;
            for (int i = 0; i < count; ++i)
                out.r[i] = loadInts (p + i * Register::width, static_cast<Int*> (nullptr));
            return out;
        }

    private:
        template <typename I>
        static I loadInts (const std::int32_t* p, I*) noexcept
        {
            return I::load (p);
        }
        static std::int32_t loadInts (const std::int32_t* p, std::int32_t*) noexcept { return *p; }
    };

    template <typename Register, int count>
    struct MaskPack
    {
        typename Register::Mask r[(std::size_t) count];
    };

    constexpr int maxUnrolledRegisters = 4;

#if defined(__clang__)
#define DUZOZOD_NO_UNROLL _Pragma ("clang loop unroll(disable)")
#elif defined(__GNUC__)
#define DUZOZOD_NO_UNROLL _Pragma ("GCC unroll 1")
#else
#define DUZOZOD_NO_UNROLL
#endif

    // The result of applying a function to the registers at each position of the arguments.
    template <typename Out, typename Function, typename First, typename... Rest>
    DUZOZOD_ALWAYS_INLINE Out eachRegister (Function f, const First& first, const Rest&... rest) noexcept
    {
        Out out;
        constexpr int count = (int) (sizeof (first.r) / sizeof (first.r[0]));
        if constexpr (count > maxUnrolledRegisters)
        {
            // Many one-lane registers: a loop the compiler may vectorise, rather than a long line of
            // scalar operations that takes it minutes to compile.
            DUZOZOD_NO_UNROLL
            for (int i = 0; i < count; ++i)
                out.r[i] = f (first.r[i], rest.r[i]...);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                out.r[i] = f (first.r[i], rest.r[i]...);
        }
        return out;
    }

#define DUZOZOD_PACK_OPERATOR(op, Result, Arg)                                                       \
    template <typename R, int n>                                                                     \
    DUZOZOD_ALWAYS_INLINE Result<R, n> operator op (const Arg<R, n>& a, const Arg<R, n>& b) noexcept \
    {                                                                                                \
        return eachRegister<Result<R, n>> ([] (auto x, auto y) { return x op y; }, a, b);            \
    }

    DUZOZOD_PACK_OPERATOR (+, Pack, Pack)
    DUZOZOD_PACK_OPERATOR (-, Pack, Pack)
    DUZOZOD_PACK_OPERATOR (*, Pack, Pack)
    DUZOZOD_PACK_OPERATOR (/, Pack, Pack)
    DUZOZOD_PACK_OPERATOR (==, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (<, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (<=, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (>, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (>=, MaskPack, Pack)
    DUZOZOD_PACK_OPERATOR (&&, MaskPack, MaskPack)
    DUZOZOD_PACK_OPERATOR (||, MaskPack, MaskPack)
    DUZOZOD_PACK_OPERATOR (+, IntPack, IntPack)
    DUZOZOD_PACK_OPERATOR (-, IntPack, IntPack)
    DUZOZOD_PACK_OPERATOR (&, IntPack, IntPack)
    DUZOZOD_PACK_OPERATOR (^, IntPack, IntPack)
    DUZOZOD_PACK_OPERATOR (==, MaskPack, IntPack)
    DUZOZOD_PACK_OPERATOR (<, MaskPack, IntPack)
#undef DUZOZOD_PACK_OPERATOR

    // A plain float on either side of an arithmetic operator or a comparison stands for that value
    // in every lane.
#define DUZOZOD_PACK_SCALAR_OPERATOR(op, Result)                                           \
    template <typename R, int n>                                                           \
    DUZOZOD_ALWAYS_INLINE Result<R, n> operator op (const Pack<R, n>& a, float b) noexcept \
    {                                                                                      \
        return a op Pack<R, n> (b);                                                        \
    }                                                                                      \
    template <typename R, int n>                                                           \
    DUZOZOD_ALWAYS_INLINE Result<R, n> operator op (float a, const Pack<R, n>& b) noexcept \
    {                                                                                      \
        return Pack<R, n> (a) op b;                                                        \
    }

    DUZOZOD_PACK_SCALAR_OPERATOR (+, Pack)
    DUZOZOD_PACK_SCALAR_OPERATOR (-, Pack)
    DUZOZOD_PACK_SCALAR_OPERATOR (*, Pack)
    DUZOZOD_PACK_SCALAR_OPERATOR (/, Pack)
    DUZOZOD_PACK_SCALAR_OPERATOR (<, MaskPack)
    DUZOZOD_PACK_SCALAR_OPERATOR (<=, MaskPack)
    DUZOZOD_PACK_SCALAR_OPERATOR (>, MaskPack)
    DUZOZOD_PACK_SCALAR_OPERATOR (>=, MaskPack)
#undef DUZOZOD_PACK_SCALAR_OPERATOR

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> operator- (const Pack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return -x; }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE MaskPack<R, n> operator!(const MaskPack<R, n>& a) noexcept
    {
        return eachRegister<MaskPack<R, n>> ([] (auto x) { return !x; }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE bool anyOf (const MaskPack<R, n>& a) noexcept
    {
        bool any = false;
        for (const auto& m : a.r)
            any = any || anyOf (m);
        return any;
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> select (const MaskPack<R, n>& m, const Pack<R, n>& a, const Pack<R, n>& b) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto c, auto x, auto y) { return select (c, x, y); }, m, a, b);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE IntPack<R, n> select (const MaskPack<R, n>& m, const IntPack<R, n>& a, const IntPack<R, n>& b) noexcept
    {
        return eachRegister<IntPack<R, n>> ([] (auto c, auto x, auto y) { return select (c, x, y); }, m, a, b);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> clampTo (const Pack<R, n>& value, float lo, float hi) noexcept
    {
        return eachRegister<Pack<R, n>> ([lo, hi] (auto x) { return clampTo (x, lo, hi); }, value);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> clampTo (const Pack<R, n>& value, double lo, double hi) noexcept
    {
        return eachRegister<Pack<R, n>> ([lo, hi] (auto x) { return clampTo (x, lo, hi); }, value);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> multiplyAdd (const Pack<R, n>& a, const Pack<R, n>& b, const Pack<R, n>& c) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x, auto y, auto z) { return multiplyAdd (x, y, z); }, a, b, c);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> scaleByRoundedPower (const Pack<R, n>& p, const Pack<R, n>& shifted) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x, auto y) { return scaleByRoundedPower (x, y); }, p, shifted);
    }

    // A pack of floats as the doubles of the same values, and back, rounding to nearest.
    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<typename R::Double, n * R::doublesPerRegister> toDoubles (const Pack<R, n>& a) noexcept
    {
        Pack<typename R::Double, n * R::doublesPerRegister> out;
        for (int i = 0; i < n; ++i)
            toDoubles (a.r[i], out.r + i * R::doublesPerRegister);
        return out;
    }

    template <typename D, int n>
    DUZOZOD_ALWAYS_INLINE Pack<typename D::Float, n / D::Float::doublesPerRegister> toFloats (const Pack<D, n>& a) noexcept
    {
        constexpr int perRegister = D::Float::doublesPerRegister;
        Pack<typename D::Float, n / perRegister> out;
        for (int i = 0; i < n / perRegister; ++i)
            out.r[i] = toFloats (a.r + i * perRegister);
        return out;
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE MaskPack<R, n> isFinite (const Pack<R, n>& a) noexcept
    {
        return eachRegister<MaskPack<R, n>> ([] (auto x) { return isFinite (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> finiteOrZero (const Pack<R, n>& a) noexcept
    {
        return select (isFinite (a), a, Pack<R, n> (0.0f));
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> limitSample (const Pack<R, n>& a) noexcept
    {
        return clampTo (finiteOrZero (a), -1.0f, 1.0f);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> floorOf (const Pack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return floorOf (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> unionOfBits (const Pack<R, n>& a, const Pack<R, n>& b) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x, auto y) { return unionOfBits (x, y); }, a, b);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> magnitudeOf (const Pack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return magnitudeOf (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE IntPack<R, n> bitsOf (const Pack<R, n>& a) noexcept
    {
        return eachRegister<IntPack<R, n>> ([] (auto x) { return bitsOf (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> floatOfBits (const IntPack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return floatOfBits (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE IntPack<R, n> truncateToInt (const Pack<R, n>& a) noexcept
    {
        return eachRegister<IntPack<R, n>> ([] (auto x) { return truncateToInt (x); }, a);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n> toFloat (const IntPack<R, n>& a) noexcept
    {
        return eachRegister<Pack<R, n>> ([] (auto x) { return toFloat (x); }, a);
    }

    template <int places, typename R, int n>
    DUZOZOD_ALWAYS_INLINE IntPack<R, n> shiftLeft (const IntPack<R, n>& a) noexcept
    {
        return eachRegister<IntPack<R, n>> ([] (auto x) { return shiftLeft<places> (x); }, a);
    }

    // A pack of twice the lanes as two halves (left channel, right channel), and back.
    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, 2 * n> join (const Pack<R, n>& first, const Pack<R, n>& second) noexcept
    {
        Pack<R, 2 * n> out;
        for (int i = 0; i < n; ++i)
        {
            out.r[i] = first.r[i];
            out.r[n + i] = second.r[i];
        }
        return out;
    }

    template <int half, typename R, int n>
    DUZOZOD_ALWAYS_INLINE Pack<R, n / 2> halfOf (const Pack<R, n>& both) noexcept
    {
        Pack<R, n / 2> out;
        for (int i = 0; i < n / 2; ++i)
            out.r[i] = both.r[half * (n / 2) + i];
        return out;
    }

    // Two packs of one channel each, interleaved in memory as left, right, left, right, and back.
    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE void storeInterleaved (const Pack<R, n>& left, const Pack<R, n>& right, float* p) noexcept
    {
        for (int i = 0; i < n; ++i)
            storeInterleaved (left.r[i], right.r[i], p + 2 * R::width * i);
    }

    template <typename R, int n>
    DUZOZOD_ALWAYS_INLINE void loadInterleaved (const float* p, Pack<R, n>& left, Pack<R, n>& right) noexcept
    {
        for (int i = 0; i < n; ++i)
            loadInterleaved (p + 2 * R::width * i, left.r[i], right.r[i]);
    }

    //==============================================================================
    // The filter recursion's four lanes in portable code.
    using PortableQuad = Pack<Floats1, 4>;

    DUZOZOD_ALWAYS_INLINE PortableQuad quadOf (Floats1 a, Floats1 b, Floats1 c, Floats1 d) noexcept
    {
        PortableQuad q;
        q.r[0] = a;
        q.r[1] = b;
        q.r[2] = c;
        q.r[3] = d;
        return q;
    }

    template <>
    DUZOZOD_ALWAYS_INLINE PortableQuad loadLowPair<PortableQuad> (const float* p) noexcept
    {
        return quadOf (Floats1 (p[0]), Floats1 (p[1]), Floats1 (0.0f), Floats1 (0.0f));
    }

    template <>
    DUZOZOD_ALWAYS_INLINE PortableQuad fromArray<PortableQuad> (const float* p) noexcept
    {
        return PortableQuad::load (p);
    }

    DUZOZOD_ALWAYS_INLINE void toArray (const PortableQuad& a, float* p) noexcept { a.store (p); }

    DUZOZOD_ALWAYS_INLINE void storeLowPair (const PortableQuad& a, float* p) noexcept
    {
        p[0] = a.r[0].v;
        p[1] = a.r[1].v;
    }

    DUZOZOD_ALWAYS_INLINE void storeHighPair (const PortableQuad& a, float* p) noexcept
    {
        p[0] = a.r[2].v;
        p[1] = a.r[3].v;
    }

    DUZOZOD_ALWAYS_INLINE PortableQuad joinLowHalves (const PortableQuad& a, const PortableQuad& b) noexcept
    {
        return quadOf (a.r[0], a.r[1], b.r[0], b.r[1]);
    }

    DUZOZOD_ALWAYS_INLINE PortableQuad lowOfFirstHighOfSecond (const PortableQuad& a, const PortableQuad& b) noexcept
    {
        return quadOf (a.r[0], a.r[1], b.r[2], b.r[3]);
    }
}
