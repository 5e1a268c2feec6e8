// A left and a right value handled together, the unit of work of the vector engine's filter pass
// (two lanes of an SSE register on x86-64, two plain floats elsewhere), using only the SSE2
// intrinsics and the limits of EngineFormulas.h.
#pragma once

#include "EngineFormulas.h"

#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace engine
{
    // The operations keep the scalar semantics of the audio path: clamp takes the upper bound
    // first, then the lower one; limit turns non-finite values into 0 before clamping to [-1, 1].
#if defined(__SSE2__) || defined(_M_X64)
    struct StereoPair
    {
        __m128 v;

        StereoPair (__m128 value) noexcept : v (value) {}
        StereoPair (float l, float r) noexcept : v (_mm_setr_ps (l, r, 0.0f, 0.0f)) {}

        static StereoPair broadcast (float x) noexcept { return _mm_set1_ps (x); }
        static StereoPair one() noexcept { return broadcast (1.0f); }
        static StereoPair load (const float* l, const float* r) noexcept { return _mm_unpacklo_ps (_mm_load_ss (l), _mm_load_ss (r)); }
        void store (float* l, float* r) const noexcept
        {
            _mm_store_ss (l, v);
            _mm_store_ss (r, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        float left() const noexcept { return _mm_cvtss_f32 (v); }
        float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

        friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return _mm_add_ps (a.v, b.v); }
        friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return _mm_sub_ps (a.v, b.v); }
        friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return _mm_mul_ps (a.v, b.v); }
        StereoPair operator-() const noexcept { return _mm_xor_ps (v, _mm_set1_ps (-0.0f)); }

        static StereoPair abs (StereoPair a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v); }

        // _mm_min_ps (a, b) is a < b ? a : b, so min (value, hi) is std::min (hi, value), NaN giving
        // hi; after it the value is never NaN, and max (value, lo) is value < lo ? lo : value.
        static StereoPair clamp (StereoPair a, StereoPair lo, StereoPair hi) noexcept
        {
            return _mm_max_ps (_mm_min_ps (a.v, hi.v), lo.v);
        }

        static StereoPair finiteOrZero (StereoPair a) noexcept
        {
            return _mm_and_ps (a.v, _mm_cmple_ps (abs (a).v, _mm_set1_ps (std::numeric_limits<float>::max())));
        }

        static StereoPair limit (StereoPair a) noexcept { return clamp (finiteOrZero (a), -one(), one()); }

        struct Mask
        {
            __m128 m;
            Mask operator& (Mask o) const noexcept { return { _mm_and_ps (m, o.m) }; }
            Mask operator| (Mask o) const noexcept { return { _mm_or_ps (m, o.m) }; }
        };
        static Mask lessThan (StereoPair a, StereoPair b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
        static bool any (Mask m) noexcept { return (_mm_movemask_ps (m.m) & 3) != 0; }
        static StereoPair clearWhere (Mask m, StereoPair a) noexcept { return _mm_andnot_ps (m.m, a.v); }
    };
#else
    struct StereoPair
    {
        float l, r;

        static StereoPair broadcast (float x) noexcept { return { x, x }; }
        static StereoPair one() noexcept { return broadcast (1.0f); }
        static StereoPair load (const float* left, const float* right) noexcept { return { *left, *right }; }
        void store (float* left, float* right) const noexcept
        {
            *left = l;
            *right = r;
        }
        float left() const noexcept { return l; }
        float right() const noexcept { return r; }

        friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
        friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
        friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { a.l * b.l, a.r * b.r }; }
        StereoPair operator-() const noexcept { return { -l, -r }; }

        static StereoPair abs (StereoPair a) noexcept { return { std::abs (a.l), std::abs (a.r) }; }
        static StereoPair clamp (StereoPair a, StereoPair lo, StereoPair hi) noexcept
        {
            return { clampTo (a.l, lo.l, hi.l), clampTo (a.r, lo.r, hi.r) };
        }
        static StereoPair limit (StereoPair a) noexcept { return { limitSample (a.l), limitSample (a.r) }; }

        struct Mask
        {
            bool l, r;
            Mask operator& (Mask o) const noexcept { return { l && o.l, r && o.r }; }
            Mask operator| (Mask o) const noexcept { return { l || o.l, r || o.r }; }
        };
        static Mask lessThan (StereoPair a, StereoPair b) noexcept { return { a.l < b.l, a.r < b.r }; }
        static bool any (Mask m) noexcept { return m.l || m.r; }
        static StereoPair clearWhere (Mask m, StereoPair a) noexcept { return { m.l ? 0.0f : a.l, m.r ? 0.0f : a.r }; }
    };
#endif
}
