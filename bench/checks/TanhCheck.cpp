#include "EngineMaths.h"
#include "ExhaustiveCheck.h"

// The engine's tanh, as the vector engine computes it in each variant of its code and as the
// exact scalar function that the per-sample chain calls, against MPFR's correctly rounded tanh,
// for every float that the drive curve "Braids Overdrive" can pass it: a limited sample times a
// gain of at most 7 (its normaliser, tanh of the gain in [1, 7], lies inside that too). Takes
// minutes on a few cores against MPFR; a check to run by hand (tools/bench.sh runs it), not a
// timed test.
int main (int argc, char** argv)
{
    using namespace exhaustive_check;
    constexpr float largestArgument = 7.0f; // a limited sample times the largest gain, 1 + 6
    return checkEachFunction (argc, argv,
                              { { "tanh", largestArgument, Negatives::mirrored, EXACT_BY_MPFR (mpfr_tanh),
                                  vectorAndScalarForms (engine::VectorEngine::tanhOfEach, engine::maths::tanh) } });
}
