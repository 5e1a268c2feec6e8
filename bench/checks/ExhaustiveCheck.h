// What the exhaustive checks of the engine's own maths share (a float's bits and back, the sign
// bit, the variants of the vector code, the denormal mode of the audio callback, and a range of
// inputs in chunks split over every core), using the standard library, EngineFormulas.h and
// VectorEngine.h and FlushDenormals.h only.
#pragma once

#include "EngineFormulas.h"
#include "FlushDenormals.h"
#include "VectorEngine.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace exhaustive_check
{
    constexpr std::uint32_t signBit = 0x80000000u;

    // The engine's own bit views of a float, unsigned, for the checks' arithmetic on bit patterns.
    inline std::uint32_t bitsOf (float x) { return (std::uint32_t) engine::bitsOf (x); }
    inline float floatOfBits (std::uint32_t bits) { return engine::floatOfBits ((std::int32_t) bits); }

    struct Variant
    {
        engine::VectorEngine::InstructionSet set;
        const char* name;
    };

    constexpr Variant variants[] = { { engine::VectorEngine::InstructionSet::widestAvailable, "widest instruction set" },
                                     { engine::VectorEngine::InstructionSet::baseline, "baseline instruction set" },
                                     { engine::VectorEngine::InstructionSet::portable, "portable code" } };
    constexpr int numVariants = (int) (sizeof (variants) / sizeof (variants[0]));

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

    constexpr int chunkSize = 4096;

    // Every float whose magnitude's bit pattern is at most largestMagnitudeBits, both signs, in
    // chunks spread over every core, each thread with denormals flushed or kept: check (input,
    // fromLibrary, fromEngine, n) for each chunk of n inputs, with the library's result computed
    // once per input and room for the engine's.
    template <typename Library, typename Check>
    void everyChunkUpTo (std::uint32_t largestMagnitudeBits, bool flushed, Library library, Check check)
    {
        onEveryCore ([&] (std::uint32_t first, std::uint32_t stride) {
            const engine::FlushDenormals mode (flushed);
            std::vector<float> input (chunkSize), fromLibrary (chunkSize), fromEngine (chunkSize);
            for (std::uint64_t start = (std::uint64_t) first * chunkSize; start <= largestMagnitudeBits;
                 start += (std::uint64_t) stride * chunkSize)
                for (const std::uint32_t sign : { 0u, signBit })
                {
                    const int n = (int) std::min<std::uint64_t> (chunkSize, largestMagnitudeBits - start + 1);
                    for (int i = 0; i < n; ++i)
                    {
                        input[(size_t) i] = floatOfBits ((std::uint32_t) (start + (std::uint64_t) i) | sign);
                        fromLibrary[(size_t) i] = library (input[(size_t) i]);
                    }
                    check (input.data(), fromLibrary.data(), fromEngine.data(), n);
                }
        });
    }
}
