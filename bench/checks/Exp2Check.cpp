#include "EngineMaths.h"
#include "ExhaustiveCheck.h"

// The engine's power of two, as the vector engine computes the modulation factor in each variant
// of its code and as the exact scalar function that the per-sample chain calls, against MPFR's
// correctly rounded 2^t, for every float t that the modulator can give it: its value in [-1, 1]
// times 2.25 octaves. Takes minutes on a few cores against MPFR; a check to run by hand
// (tools/bench.sh runs it), not a timed test.
int main (int argc, char** argv)
{
    using namespace exhaustive_check;
    constexpr float largestExponent = engine::modulationOctaves;
    return checkEachFunction (argc, argv,
                              { { "exp2", largestExponent, Negatives::computed, EXACT_BY_MPFR (mpfr_exp2),
                                  vectorAndScalarForms (engine::VectorEngine::exp2OfEach, engine::maths::exp2) } });
}
