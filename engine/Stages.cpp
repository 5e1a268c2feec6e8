// The per-sample stages' code, which may use EngineFormulas.h and the standard library only.
#include "Stages.h"

#include "EngineFormulas.h"

#include <cmath>

namespace engine
{
    float shapeSample (float x, float drive, int type) noexcept
    {
        x = limitSample (x);
        // A non-finite drive counts as 0, so it bypasses the curves.
        const float d = clampTo (finiteOrZero (drive), 0.0f, 1.0f);

        // At or below the threshold, every type returns the limited sample unchanged.
        if (!(d > driveBypassThreshold))
            return x;

        // Any value the switch does not list falls to the default and passes the sample through.
        switch (driveTypeOf (type))
        {
            case DriveType::braidsOverdrive: // tanh overdrive, normalised so that full scale stays full scale
            {
                const float g = braidsGain (d);
                // Dividing by tanh(g) maps full scale onto itself: x = 1 gives tanh(g) / tanh(g) =
                // 1, and x = -1 gives -1.
                return maths::tanh (x * g) / maths::tanh (g);
            }
            case DriveType::plaitsOverdrive: return plaitsOverdriveCurve (x, d);
            case DriveType::warpsSaturation: return warpsDriveSample (x, d);
            case DriveType::warpsFold: return warpsFoldSample (x, d);
            case DriveType::vcfClip: return vcfClipCurve (x, d);
            case DriveType::plaitsShape: return plaitsShapeCurve (x, d);
            case DriveType::clean:
            default: return x;
        }
    }

    float softClipSample (float x) noexcept
    {
        return softClipCurve (x);
    }

    float warpsDriveSample (float x, float drive) noexcept
    {
        return warpsDriveCurve (x, drive);
    }

    float warpsFoldSample (float x, float drive) noexcept
    {
        // The fold curve receives its wrap as a function; std::fmod keeps the sign of u, so 5
        // gives 1 and -5 gives -1.
        return warpsFoldCurve (x, drive, [] (float u) { return std::fmod (u, 4.0f); });
    }

    float filterSample (float& low, float& band, float input, float coefficient, float resonance, bool highPass) noexcept
    {
        return filterStep (low, band, limitSample (input), clampTo (coefficient, 0.0f, maxCoefficient),
                           filterDamping (resonance), highPass);
    }

    float filterCoefficient (float cutoffHz, float sampleRate) noexcept
    {
        constexpr float lowestCutoffHz = 10.0f;
        constexpr float tenPi = 31.415928f;
        constexpr float pi = 3.1415927f;
        constexpr float highestCutoffShare = 0.2f;

        // A cutoff below 10 Hz, 0 included, acts as 10 Hz, and none goes above a fifth of the
        // sample rate: at 48000 Hz, 22000 Hz becomes 9600 Hz, giving 2 sin(0.2 pi) ≈ 1.176 before
        // the clamp.
        const float a = cutoffHz < lowestCutoffHz ? tenPi : std::min (highestCutoffShare * sampleRate, cutoffHz) * pi;
        float g = maths::sin (a / sampleRate);
        g = g + g;
        return clampTo (g, 0.0f, maxCoefficient);
    }

    float filterDamping (float resonance) noexcept
    {
        // Resonance 0 gives damping 1.65 and resonance 1 gives 0.2; results beyond [0.05, 1.95]
        // are held at its ends.
        return clampTo (resonance * (-1.45f) + 1.65f, 0.05f, 1.95f);
    }

    float normaliseRange (float value, float minimum, float maximum) noexcept
    {
        // Equal, reversed or NaN bounds give 0, which also keeps the division from a zero width.
        if (!(minimum < maximum))
            return 0.0f;

        return clampTo ((value - minimum) / (maximum - minimum), 0.0f, 1.0f);
    }

    float mapFrequency (float position, float lowest, float highest) noexcept
    {
        const float p = clampTo (position, 0.0f, 1.0f);
        // Position 0 gives lowest, 1 gives highest, and halfway gives the geometric mean: from 0.1
        // Hz to 10 Hz, position 0.5 gives 1 Hz.
        return maths::pow (highest / lowest, p) * lowest;
    }

    // A few subtractions cover every real host; a phase that is still out of range after them (a
    // rate far below audio rates makes the increment enormous) is reduced in one step, so the loop
    // never runs away.
    float wrapPhase (float phase) noexcept
    {
        constexpr int maxSubtractions = 16;

        if (!std::isfinite (phase))
            return 0.0f;

        // An advance of a few turns unwinds here: 7.0 becomes about 0.717.
        for (int i = 0; i < maxSubtractions && phase >= twoPi; ++i)
            phase += -twoPi;

        if (phase >= twoPi)
            phase = std::fmod (phase, twoPi);

        // A phase still outside [0, 2 pi), such as a negative one, is replaced by 0.
        return phase >= 0.0f && phase < twoPi ? phase : 0.0f;
    }
}
