#include "ExhaustiveCheck.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>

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

    struct Tally
    {
        std::atomic<std::uint64_t> checked { 0 }, unsettled { 0 }, differences { 0 };
        std::atomic<std::uint32_t> firstDifferenceBits { 0 };
    };

    bool check (bool flushed)
    {
        Tally tallies[numVariants];
        auto compareChunk = [&tallies] (const float* lfo, const float* fromLibrary, float* fromEngine, int n) {
            for (int v = 0; v < numVariants; ++v)
            {
                VectorEngine::settledFactorOfEach (variants[v].set, lfo, fromEngine, n);

                std::uint64_t unsettled = 0, differences = 0;
                std::uint32_t firstBits = 0;
                for (int i = 0; i < n; ++i)
                    if (std::isnan (fromEngine[i]))
                        ++unsettled;
                    else if (bitsOf (fromEngine[i]) != bitsOf (fromLibrary[i]) && differences++ == 0)
                        firstBits = bitsOf (lfo[i]);

                Tally& tally = tallies[v];
                tally.checked += (std::uint64_t) n;
                tally.unsettled += unsettled;
                if (differences > 0 && tally.differences.fetch_add (differences) == 0)
                    tally.firstDifferenceBits.store (firstBits);
            }
        };
        everyChunkUpTo (
            bitsOfOne, flushed, [] (float lfo) { return engine::modulationFactor (lfo); }, compareChunk);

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
