// What the exhaustive checks of the engine's own maths share (a float's bits and back, the sign
// bit, and a range of inputs split over every core), in standard C++ only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace exhaustive_check
{
    constexpr std::uint32_t signBit = 0x80000000u;

    inline std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    inline float floatOfBits (std::uint32_t bits)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    // Runs work (first, stride) on one thread per core, thread t taking first = t and stride =
    // the number of threads, and waits for all of them.
    template <typename Work>
    void onEveryCore (Work&& work)
    {
        const unsigned numThreads = std::max (1u, std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < numThreads; ++t)
            threads.emplace_back ([&work, t, numThreads] { work ((std::uint32_t) t, (std::uint32_t) numThreads); });
        for (auto& thread : threads)
            thread.join();
    }
}
