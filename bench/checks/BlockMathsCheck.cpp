#include "EngineMaths.h"
#include "ExhaustiveCheck.h"

// The engine's maths of the values it computes once per block, against MPFR's correctly rounded
// results, for every float each of them can be given:
// - the sine of the filter coefficient, of a / fs, which is at most 0.2 pi for cutoffs up to a
//   fifth of the sample rate, and 10 pi / fs below 10 Hz: within [0, 4] for any sample rate from
//   8 Hz up. The argument is never negative, but the negatives cost MPFR nothing (sin is odd);
// - the power of ten of the gain, gain / 20 for gains in [-18, 18] dB;
// - the modulator's rate mapping, 175^p for p in [0, 1] (the fastest rate over the slowest,
//   7 Hz / 0.04 Hz, is exactly 175 in float).
// Takes a quarter of an hour on a few cores against MPFR; a check to run by hand
// (tools/bench.sh runs it), not a timed test.
namespace
{
    constexpr float largestSineArgument = 4.0f;
    constexpr float largestGainExponent = 0.9f; // 18 dB / 20
    constexpr unsigned rateRange = 175;

    float rateFactor (float p) { return engine::maths::pow ((float) rateRange, p); }
}

int main (int argc, char** argv)
{
    using namespace exhaustive_check;
    static_assert (engine::fastestRateHz / engine::slowestRateHz == (float) rateRange);
    return checkEachFunction (
        argc, argv,
        { { "sin", largestSineArgument, Negatives::mirrored, EXACT_BY_MPFR (mpfr_sin), { scalarForm (engine::maths::sin) } },
          { "exp10", largestGainExponent, Negatives::computed, EXACT_BY_MPFR (mpfr_exp10), { scalarForm (engine::maths::exp10) } },
          { "pow175", 1.0f, Negatives::leftOut,
            EXACT_BY_MPFR ([] (mpfr_ptr y, mpfr_srcptr p, mpfr_rnd_t rounding) { return mpfr_ui_pow (y, rateRange, p, rounding); }),
            { scalarForm (rateFactor) } } });
}
