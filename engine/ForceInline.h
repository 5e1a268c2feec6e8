// What the engine's per-sample code says of its inlining, in the words each compiler takes, with
// nothing else included.
#pragma once

// The per-sample formulas are forced into the loops that call them, where the compiler can turn a
// whole loop into vector code (and kept out where one copy should serve several loops).
#if defined(_MSC_VER)
#define DUZOZOD_ALWAYS_INLINE __forceinline
#define DUZOZOD_ALWAYS_INLINE_LAMBDA
#define DUZOZOD_NEVER_INLINE __declspec(noinline)
#else
#define DUZOZOD_ALWAYS_INLINE inline __attribute__ ((always_inline))
#define DUZOZOD_ALWAYS_INLINE_LAMBDA __attribute__ ((always_inline))
#define DUZOZOD_NEVER_INLINE __attribute__ ((noinline))
#endif
