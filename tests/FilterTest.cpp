#include "ProcessorSupport.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using P = DuzozodFiltersAudioProcessor;
using processor_support::infinity;
using processor_support::notANumber;

namespace
{
    // Quoted to three significant figures.
    constexpr float quotedTolerance = 6.0e-4f;

    std::vector<float> firstOutputs (bool highPass, float coefficient, float resonance, float input, int n)
    {
        P::SvfState state;
        std::vector<float> out;
        for (int i = 0; i < n; ++i)
            out.push_back (state.process (input, coefficient, resonance, highPass));
        return out;
    }

    void expectNear (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
    }

    //==========================================================================================
    // Magnitude response.

    constexpr double responseRate = 48000.0;

    // One filter in action: its cutoff and resonance, all else at the defaults (the other filter
    // bypassed, the shaper only limiting, wet only, no width, no modulation).
    struct OneFilter
    {
        bool highPass;
        float cutoffHz, resonance;
    };

    // The two-integrator filter's response from its difference equations, per sample with the
    // band memory b of the step before:
    //     low[n] = low[n-1] + g b,   hp[n] = x[n] - q b - low[n],   band[n] = b + g hp[n].
    // With u = 1/z and D = 1 - u the z-transform gives Band = g Hp / D and Low = g u Band / D, so
    //     Hp / X = D^2 / (D^2 + q g u D + g^2 u)   and   Low / X = g^2 u / (D^2 + q g u D + g^2 u),
    // evaluated here in double precision on the unit circle, with g = 2 sin (pi fc / fs) and
    // q = 1.65 - 1.45 r computed afresh (every cutoff below is under the coefficient's ceiling).
    double expectedMagnitudeDb (const OneFilter& filter, double frequencyHz)
    {
        const double g = 2.0 * std::sin (M_PI * filter.cutoffHz / responseRate);
        const double q = 1.65 - 1.45 * filter.resonance;
        const auto u = std::polar (1.0, -2.0 * M_PI * frequencyHz / responseRate);
        const auto d = 1.0 - u;
        const auto numerator = filter.highPass ? d * d : g * g * u;
        return 20.0 * std::log10 (std::abs (numerator / (d * d + q * g * u * d + g * g * u)));
    }

    // The processor fed a sine at the probe frequency. The first second lets the transient die
    // away (the slowest filter here, 400 Hz at full resonance, decays by e in about 200 samples);
    // the amplitude then comes from the next half second, a whole number of the probe's cycles,
    // projected onto the probe's sine and cosine. The level is small enough that nothing clips and
    // that the runaway guard (which needs more than 0.25 at the output) cannot act.
    double measuredMagnitudeDb (const OneFilter& filter, double frequencyHz)
    {
        constexpr int transient = 48000, window = 24000;
        constexpr double level = 0.03;
        const double step = 2.0 * M_PI * frequencyHz / responseRate;

        P p;
        p.prepareToPlay (responseRate, 512);
        processor_support::setAll (p, { { filter.highPass ? ParamID::hpFreq : ParamID::lpFreq, filter.cutoffHz }, { filter.highPass ? ParamID::hpRes : ParamID::lpRes, filter.resonance } });

        juce::AudioBuffer<float> audio (2, transient + window);
        for (int n = 0; n < audio.getNumSamples(); ++n)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, n, (float) (level * std::sin (step * n)));
        processor_support::processInBlocks (p, audio, 512);

        std::complex<double> projection;
        for (int n = transient; n < audio.getNumSamples(); ++n)
            projection += (double) audio.getSample (0, n) * std::polar (1.0, -step * n);
        return 20.0 * std::log10 (2.0 * std::abs (projection) / window / level);
    }
}

TEST (FilterCoefficient, FollowsTheCutoffBetweenTenHertzAndTheCeiling)
{
    const struct
    {
        float cutoff, rate, expected;
    } cases[] = {
        { 5.0f, 44100.0f, 0.00142f },
        { 10.0f, 44100.0f, 0.00142f },
        { 20.0f, 44100.0f, 0.00285f },
        { 1000.0f, 44100.0f, 0.142f },
        { 1000.0f, 48000.0f, 0.131f },
        { 1000.0f, 96000.0f, 0.0654f },
        { 5000.0f, 44100.0f, 0.697f },
        { 5200.0f, 44100.0f, 0.72f },
        { 20000.0f, 44100.0f, 0.72f },
    };

    // The quoted figures are rounded to three significant digits.
    for (const auto& c : cases)
        EXPECT_NEAR (P::filterCoefficient (c.cutoff, c.rate), c.expected, c.expected * 4.0e-3f)
            << c.cutoff << " Hz at " << c.rate;

    // Against 2 sin(pi fc / fs) in double precision: sinf is within an ulp or two.
    for (float cutoff : { 10.0f, 55.0f, 440.0f, 1000.0f, 3000.0f })
        EXPECT_NEAR (P::filterCoefficient (cutoff, 48000.0f), 2.0 * std::sin (M_PI * cutoff / 48000.0), 1.0e-6);

    EXPECT_EQ (P::filterCoefficient (5.0f, 44100.0f), P::filterCoefficient (10.0f, 44100.0f));
    EXPECT_EQ (P::filterCoefficient (20000.0f, 44100.0f), 0.72f);
}

TEST (FilterDamping, LinearInTheResonanceAndClamped)
{
    EXPECT_FLOAT_EQ (P::filterDamping (0.0f), 1.65f);
    EXPECT_FLOAT_EQ (P::filterDamping (0.5f), 0.925f);
    EXPECT_NEAR (P::filterDamping (1.0f), 0.2f, 1.0e-6f);
    EXPECT_FLOAT_EQ (P::filterDamping (0.25f), 1.2875f);
    EXPECT_FLOAT_EQ (P::filterDamping (0.75f), 0.5625f);
    EXPECT_FLOAT_EQ (P::filterDamping (5.0f), 0.05f);
    EXPECT_FLOAT_EQ (P::filterDamping (-5.0f), 1.95f);
}

TEST (StateVariableFilter, FirstSamplesOfFreshFilters)
{
    const float g = P::filterCoefficient (1000.0f, 44100.0f);
    expectNear (firstOutputs (true, g, 0.0f, 0.5f, 5), { 0.5f, 0.372f, 0.267f, 0.181f, 0.112f }, quotedTolerance);
    expectNear (firstOutputs (true, g, 1.0f, 0.5f, 5), { 0.5f, 0.476f, 0.442f, 0.401f, 0.353f }, quotedTolerance);
    expectNear (firstOutputs (false, g, 0.0f, 0.5f, 5), { 0.0f, 0.0101f, 0.0278f, 0.0509f, 0.0777f }, 2.0e-4f);
}

TEST (StateVariableFilter, ResonantLowPassOvershootIsClampedAndStaysFinite)
{
    const auto out = firstOutputs (false, 0.72f, 1.0f, 1.0f, 8);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_FLOAT_EQ (out[1], 0.72f * 0.72f);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ (out[(size_t) i], 1.0f) << i;
    EXPECT_NEAR (out[6], 0.903f, quotedTolerance);
    EXPECT_NEAR (out[7], 0.522f, quotedTolerance);

    // A full-scale square wave drives the memories to their clamp and never beyond.
    P::SvfState state;
    bool reachedClamp = false;
    for (int i = 0; i < 4000; ++i)
    {
        const float x = (i / 20) % 2 == 0 ? 1.0f : -1.0f;
        const float y = state.process (x, 0.72f, 1.0f, false);
        ASSERT_TRUE (std::isfinite (y));
        ASSERT_LE (std::abs (state.low), 2.0f);
        ASSERT_LE (std::abs (state.band), 2.0f);
        reachedClamp = reachedClamp || std::abs (state.low) == 2.0f || std::abs (state.band) == 2.0f;
    }
    EXPECT_TRUE (reachedClamp);
}

TEST (StateVariableFilter, BadInputsAndCoefficientsKeepEverythingFinite)
{
    for (float input : { notANumber, infinity, -infinity, 1.0e30f, -1.0e30f })
        for (float coefficient : { notANumber, infinity, -1.0f, 5.0f })
            for (float resonance : { notANumber, -infinity, 2.0f })
                for (bool highPass : { true, false })
                {
                    P::SvfState state { 1.9f, -1.9f };
                    const float y = state.process (input, coefficient, resonance, highPass);
                    EXPECT_TRUE (std::isfinite (y));
                    EXPECT_LE (std::abs (y), 1.0f);
                    EXPECT_LE (std::abs (state.low), 2.0f);
                    EXPECT_LE (std::abs (state.band), 2.0f);
                }
}

TEST (FilterResponse, MagnitudeInDecibelsIsTheStateVariableFiltersAtEveryCutoffAndResonance)
{
    // Single-precision coefficients and the rounding inside the recursion leave under 1e-5 dB
    // here (about one part in 10^6 of the level); 0.001 dB allows a hundred times that, and is
    // still well below the 0.015 dB by which a coefficient 0.1 % off moves the curve an octave
    // or two from the cutoff.
    constexpr double toleranceDb = 0.001;

    for (const bool highPass : { true, false })
        for (const float cutoff : { 400.0f, 1000.0f, 4000.0f })
            for (const float resonance : { 0.0f, 0.5f, 1.0f })
                for (const double probe : { 0.25, 0.5, 1.0, 2.0, 4.0 })
                {
                    const OneFilter filter { highPass, cutoff, resonance };
                    EXPECT_NEAR (measuredMagnitudeDb (filter, probe * cutoff), expectedMagnitudeDb (filter, probe * cutoff), toleranceDb)
                        << (highPass ? "high-pass " : "low-pass ") << cutoff << " Hz, resonance " << resonance
                        << ", probe " << probe * cutoff << " Hz";
                }
}
