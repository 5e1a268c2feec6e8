#include "ExhaustiveCheck.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

// Compares the modulation factor that the vector engine computes without the maths library (a
// power in double precision, kept where a narrow band around it rounds to one float) with the C
// library's exp2f, for every float the modulator can give (every float in [-1, 1]), in each variant
// of the vector code (the widest one computes the power with fused multiply-adds), with denormals
// flushed as the audio callback runs and without. Wherever the fast factor is settled it has to be
// the library's to the bit; the band's width is what this checks. Prints the number of differences
// and how often the library is asked; exits with 1 if there is any difference. It takes a few
// seconds on all cores; it is a check to run by hand (tools/bench.sh runs it), not a timed test.
namespace
{
    using engine::VectorEngine;
    using namespace exhaustive_check;

    constexpr std::uint32_t bitsOfOne = 0x3f800000u; // the modulator's largest magnitude, 1
    constexpr int chunkSize = 4096;

    struct Tally
    {
        std::atomic<std::uint64_t> checked { 0 }, unsettled { 0 }, differences { 0 };
        std::atomic<std::uint32_t> firstDifferenceBits { 0 };
    };

    void checkRange (bool flushed, Tally (&tallies)[numVariants], std::uint32_t first, std::uint32_t stride)
    {
        flushDenormals (flushed);
        std::vector<float> lfo (chunkSize), fromLibrary (chunkSize), fromEngine (chunkSize);

        for (std::uint64_t start = (std::uint64_t) first * chunkSize; start <= bitsOfOne; start += (std::uint64_t) stride * chunkSize)
            for (const std::uint32_t sign : { 0u, signBit })
            {
                const int n = (int) std::min<std::uint64_t> (chunkSize, bitsOfOne - start + 1);
                for (int i = 0; i < n; ++i)
                {
                    lfo[(size_t) i] = floatOfBits ((std::uint32_t) (start + (std::uint64_t) i) | sign);
                    fromLibrary[(size_t) i] = engine::modulationFactor (lfo[(size_t) i]);
                }

                for (int v = 0; v < numVariants; ++v)
                {
                    VectorEngine::settledFactorOfEach (variants[v].set, lfo.data(), fromEngine.data(), n);

                    std::uint64_t unsettled = 0, differences = 0;
                    std::uint32_t firstBits = 0;
                    for (int i = 0; i < n; ++i)
                        if (std::isnan (fromEngine[(size_t) i]))
                            ++unsettled;
                        else if (bitsOf (fromEngine[(size_t) i]) != bitsOf (fromLibrary[(size_t) i]) && differences++ == 0)
                            firstBits = bitsOf (lfo[(size_t) i]);

                    Tally& tally = tallies[v];
                    tally.checked += (std::uint64_t) n;
                    tally.unsettled += unsettled;
                    if (differences > 0 && tally.differences.fetch_add (differences) == 0)
                        tally.firstDifferenceBits.store (firstBits);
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
            const Tally& tally = tallies[v];
            const auto differences = tally.differences.load();
            std::printf ("%-26s denormals %-8s %llu values, %.3f %% left to the library, %llu differences",
                         variants[v].name, flushed ? "flushed" : "kept", (unsigned long long) tally.checked.load(),
                         100.0 * (double) tally.unsettled.load() / (double) tally.checked.load(),
                         (unsigned long long) differences);
            if (differences > 0)
                std::printf (", the first at %a", (double) floatOfBits (tally.firstDifferenceBits.load()));
            std::printf ("\n");
            same = same && differences == 0;
        }
        return same;
    }
}

int main()
{
    std::printf ("The modulation factor against the C library's exp2f, every float in [-1, 1]:\n");
    bool same = true;
    for (const bool flushed : { true, false })
        same = check (flushed) && same;

    return same ? 0 : 1;
}
