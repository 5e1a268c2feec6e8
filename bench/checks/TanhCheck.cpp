#include "ExhaustiveCheck.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>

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

    bool check (bool flushed)
    {
        Tally tallies[numVariants];
        auto compareChunk = [&tallies] (const float* input, const float* fromLibrary, float* fromEngine, int n) {
            for (int v = 0; v < numVariants; ++v)
            {
                VectorEngine::tanhOfEach (variants[v].set, input, fromEngine, n);

                std::uint64_t count = 0;
                std::uint32_t worst = 0, firstBits = 0;
                for (int i = 0; i < n; ++i)
                    if (bitsOf (fromLibrary[i]) != bitsOf (fromEngine[i]))
                    {
                        firstBits = count++ == 0 ? bitsOf (input[i]) : firstBits;
                        worst = std::max (worst, ulpsBetween (fromLibrary[i], fromEngine[i]));
                    }
                tallies[v].add (count, worst, firstBits);
            }
        };
        everyChunkUpTo (
            bitsOf (largestArgument), flushed, [] (float y) { return std::tanh (y); }, compareChunk);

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
