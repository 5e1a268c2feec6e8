#include "BlockMaths.h"
#include "ExhaustiveCheck.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>

// Compares the modulation factor that the vector engine computes without the maths library
// (settledModulationFactor: a power in double precision, kept where a narrow band around it rounds
// to one float) with the C library's exp2f, for every float the modulator can give (every float
// in [-1, 1]). Wherever the fast factor is settled it has to be the library's to the bit; the
// band's width is what this checks. Prints the number of differences and how often the library
// is asked; exits with 1 if there is any difference. It takes a few seconds on all cores; it is a
// check to run by hand (tools/bench.sh runs it), not a timed test.
namespace
{
    using namespace exhaustive_check;

    constexpr std::uint32_t bitsOfOne = 0x3f800000u; // the modulator's largest magnitude, 1

    struct Tally
    {
        std::atomic<std::uint64_t> checked { 0 }, unsettled { 0 }, differences { 0 };
        std::atomic<std::uint32_t> firstDifferenceBits { 0 };
    };

    void checkRange (Tally& tally, std::uint32_t first, std::uint32_t stride)
    {
        std::uint64_t checked = 0, unsettled = 0, differences = 0;
        for (std::uint64_t magnitude = first; magnitude <= bitsOfOne; magnitude += stride)
            for (const std::uint32_t sign : { 0u, signBit })
            {
                const std::uint32_t bits = (std::uint32_t) magnitude | sign;
                const float lfo = floatOfBits (bits);
                const float fast = engine::settledModulationFactor (lfo);
                ++checked;
                if (std::isnan (fast))
                    ++unsettled;
                else if (bitsOf (fast) != bitsOf (engine::modulationFactor (lfo)) && differences++ == 0)
                    tally.firstDifferenceBits.store (bits);
            }
        tally.checked += checked;
        tally.unsettled += unsettled;
        tally.differences += differences;
    }
}

int main()
{
    Tally tally;
    onEveryCore ([&tally] (std::uint32_t first, std::uint32_t stride) { checkRange (tally, first, stride); });

    const auto differences = tally.differences.load();
    std::printf ("The modulation factor against the C library's exp2f, every float in [-1, 1]: %llu values, "
                 "%.3f %% left to the library, %llu differences",
                 (unsigned long long) tally.checked.load(), 100.0 * (double) tally.unsettled / (double) tally.checked,
                 (unsigned long long) differences);
    if (differences > 0)
        std::printf (", the first at %a", (double) floatOfBits (tally.firstDifferenceBits.load()));
    std::printf ("\n");
    return differences == 0 ? 0 : 1;
}
