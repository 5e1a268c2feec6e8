// What the vector engine takes from xsimd where the library's versions differ, in this one place:
// Debian 12 ships xsimd 8.1 and Debian 13 xsimd 13, and the engine is built and checked on both
// (engine/CMakeLists.txt accepts those two). Between them the casts that reinterpret a register's
// bits came to name the lane type instead of the register type, the conversion of a mask between
// float and integer lanes was renamed, a register of constants came to name its lane type and
// architecture instead of its register type, and the zips of a register wider than 128 bits came
// to interleave across all of it. Everything else the engine uses reads and works the same in
// both. Uses xsimd and ForceInline.h.
#pragma once

#include "ForceInline.h"

#include <xsimd/xsimd.hpp>

#include <cstdint>

// xsimd 13's forms; 8.1's otherwise.
#define DUZOZOD_XSIMD_NAMES_LANE_TYPES (XSIMD_VERSION_MAJOR >= 13)

// The casts are inline as the library's own functions are, not forced inline: forced, they change
// how GCC weighs the kernels around them, and on xsimd 8.1 its SSE2 kernels came out other (6 %
// smaller) than with the library's casts called directly. As they are, the AVX2 and portable
// kernels compile to the same code as with those, and the SSE2 ones to the same instructions.
namespace engine::simd
{
    // The same bits as a register of U lanes.
    template <class U, class T, class A>
    inline xsimd::batch<U, A> bitsAs (const xsimd::batch<T, A>& a) noexcept
    {
#if DUZOZOD_XSIMD_NAMES_LANE_TYPES
        return xsimd::bitwise_cast<U> (a);
#else
        return xsimd::bitwise_cast<xsimd::batch<U, A>> (a);
#endif
    }

    // The same mask for lanes of U, of the same width as T.
    template <class U, class T, class A>
    inline xsimd::batch_bool<U, A> maskAs (const xsimd::batch_bool<T, A>& m) noexcept
    {
#if DUZOZOD_XSIMD_NAMES_LANE_TYPES
        return xsimd::batch_bool_cast<U> (m);
#else
        return xsimd::bool_cast (m);
#endif
    }

    // A register of lane indices known at compile time, as a swizzle takes its order, and a mask
    // known at compile time.
#if DUZOZOD_XSIMD_NAMES_LANE_TYPES
    template <class A, std::uint32_t... indices>
    using Indices = xsimd::batch_constant<std::uint32_t, A, indices...>;

    template <class T, class A, bool... lanes>
    using MaskConstant = xsimd::batch_bool_constant<T, A, lanes...>;
#else
    template <class A, std::uint32_t... indices>
    using Indices = xsimd::batch_constant<xsimd::batch<std::uint32_t, A>, indices...>;

    template <class T, class A, bool... lanes>
    using MaskConstant = xsimd::batch_bool_constant<xsimd::batch<T, A>, lanes...>;
#endif

    // The lanes of a in the order whose zips with another register's interleave the two across the
    // whole register: the first halves' lanes in the low zip, the second halves' in the high one.
    // xsimd 13's zips do that for every width. 8.1's zip each 128-bit half of a wider register
    // on its own, so there the middle quarters change places first.
    template <class A>
    DUZOZOD_ALWAYS_INLINE xsimd::batch<float, A> inZipOrder (const xsimd::batch<float, A>& a) noexcept
    {
#if !DUZOZOD_XSIMD_NAMES_LANE_TYPES
        if constexpr (xsimd::batch<float, A>::size == 8)
            return xsimd::swizzle (a, Indices<A, 0, 1, 4, 5, 2, 3, 6, 7> {});
#endif
        return a;
    }
}
