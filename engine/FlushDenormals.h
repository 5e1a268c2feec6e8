// Flush-to-zero and denormals-are-zero for a scope on the calling thread, as the audio callback
// sets them (the processor's ScopedNoDenormals), for the programs that run the engine without the
// framework: its oracle test and the exhaustive checks of its maths. Standard C++ and the
// processor's control register only; the engine itself never changes the mode.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace engine
{
    class FlushDenormals
    {
    public:
        explicit FlushDenormals (bool on = true) noexcept : saved (read())
        {
            write (on ? (saved | flushBits) : (saved & ~flushBits));
        }

        ~FlushDenormals() { write (saved); }

        FlushDenormals (const FlushDenormals&) = delete;
        FlushDenormals& operator= (const FlushDenormals&) = delete;

    private:
#if defined(__SSE2__) || defined(_M_X64)
        static constexpr std::uint64_t flushBits = 0x8040; // MXCSR: flush-to-zero, denormals-are-zero
        static std::uint64_t read() noexcept { return _mm_getcsr(); }
        static void write (std::uint64_t mode) noexcept { _mm_setcsr ((unsigned) mode); }
#elif defined(__aarch64__)
        static constexpr std::uint64_t flushBits = 1u << 24; // FPCR.FZ: both, on ARM64
        static std::uint64_t read() noexcept
        {
            std::uint64_t mode;
            asm volatile ("mrs %0, fpcr" : "=r"(mode));
            return mode;
        }
        static void write (std::uint64_t mode) noexcept { asm volatile ("msr fpcr, %0" : : "r"(mode)); }
#else
        static constexpr std::uint64_t flushBits = 0;
        static std::uint64_t read() noexcept { return 0; }
        static void write (std::uint64_t) noexcept {}
#endif

        const std::uint64_t saved;
    };
}
