#include "ExhaustiveCheck.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

// Compares the vector engine's tanh with the C library's tanhf for every float that the drive
// curve "Braids Overdrive" can pass it (every float in [-7, 7]), in each variant of the vector
// code, with denormals flushed as the audio callback runs and without. Prints the number of
// differences and the largest one in units in the last place; exits with 1 if there is any.
// It takes a few seconds on all cores; it is a check to run by hand (tools/bench.sh runs it),
// not a timed test.
namespace
{
    using engine::VectorEngine;
    using namespace exhaustive_check;

    constexpr float largestArgument = 7.0f; // a limited sample times the largest gain, 1 + 6
    constexpr int chunkSize = 4096;

    // Distance in representable floats between two results of the same sign.
    std::uint32_t ulpsBetween (float a, float b)
    {
        const std::uint32_t x = bitsOf (a), y = bitsOf (b);
        return x > y ? x - y : y - x;
    }

    struct Tally
    {
        std::atomic<std::uint64_t> differences { 0 };
        std::atomic<std::uint32_t> worstUlps { 0 };
        std::atomic<std::uint32_t> firstDifferenceBits { 0 };

        void add (std::uint64_t count, std::uint32_t ulps, std::uint32_t inputBits)
        {
            if (count == 0)
                return;
            if (differences.fetch_add (count) == 0)
                firstDifferenceBits.store (inputBits);
            for (auto known = worstUlps.load(); ulps > known && !worstUlps.compare_exchange_weak (known, ulps);)
                ;
        }
    };

    // Every magnitude bit pattern from 0 up to the largest argument, both signs, split between
    // threads; the library's result is computed once per input and compared with every variant's.
    void checkRange (bool flushed, Tally (&tallies)[numVariants], std::uint32_t first, std::uint32_t stride)
    {
        flushDenormals (flushed);
        std::vector<float> input (chunkSize), fromLibrary (chunkSize), fromEngine (chunkSize);
        const std::uint32_t last = bitsOf (largestArgument);

        for (std::uint64_t start = (std::uint64_t) first * chunkSize; start <= last; start += (std::uint64_t) stride * chunkSize)
            for (const std::uint32_t sign : { 0u, signBit })
            {
                const int n = (int) std::min<std::uint64_t> (chunkSize, last - start + 1);
                for (int i = 0; i < n; ++i)
                {
                    input[(size_t) i] = floatOfBits ((std::uint32_t) (start + (std::uint64_t) i) | sign);
                    fromLibrary[(size_t) i] = std::tanh (input[(size_t) i]);
                }

                for (int v = 0; v < numVariants; ++v)
                {
                    VectorEngine::tanhOfEach (variants[v].set, input.data(), fromEngine.data(), n);

                    std::uint64_t count = 0;
                    std::uint32_t worst = 0, firstBits = 0;
                    for (int i = 0; i < n; ++i)
                        if (bitsOf (fromLibrary[(size_t) i]) != bitsOf (fromEngine[(size_t) i]))
                        {
                            firstBits = count++ == 0 ? bitsOf (input[(size_t) i]) : firstBits;
                            worst = std::max (worst, ulpsBetween (fromLibrary[(size_t) i], fromEngine[(size_t) i]));
                        }
                    tallies[v].add (count, worst, firstBits);
                }
            }
    }

    bool check (bool flushed)
    {
        Tally tallies[numVariants];
        onEveryCore ([&] (std::uint32_t first, std::uint32_t stride) { checkRange (flushed, tallies, first, stride); });

        bool same = true;
        for (int v = 0; v < numVariants; ++v)
        {
            const auto differences = tallies[v].differences.load();
            std::printf ("%-26s denormals %-8s %llu differences", variants[v].name, flushed ? "flushed" : "kept",
                         (unsigned long long) differences);
            if (differences > 0)
                std::printf (", worst %u ulp, first at %a", tallies[v].worstUlps.load(),
                             (double) floatOfBits (tallies[v].firstDifferenceBits.load()));
            std::printf ("\n");
            same = same && differences == 0;
        }
        return same;
    }
}

int main()
{
    std::printf ("The vector engine's tanh against the C library's tanhf, every float in [-%g, %g]:\n",
                 (double) largestArgument, (double) largestArgument);
    bool same = true;
    for (const bool flushed : { true, false })
        same = check (flushed) && same;

    return same ? 0 : 1;
}
