// The per-sample stages of the chain as plain functions (the drive stage with its curves, one
// filter step with its input and coefficient checks, the filter coefficient and damping, the
// modulator's rate mapping and phase wrap), in standard C++ with EngineFormulas.h only. The
// processor's members of the same names call these, and the reference engine runs them.
#pragma once

namespace engine
{
    // The drive stage: the limited sample through the curve of a "TYPE" index at a drive amount.
    float shapeSample (float x, float drive, int type) noexcept;
    float softClipSample (float x) noexcept;
    float warpsDriveSample (float x, float drive) noexcept;
    float warpsFoldSample (float x, float drive) noexcept;

    // One step of a state-variable filter on its two memories, with the input limited, the
    // coefficient clamped and the damping taken from the resonance.
    float filterSample (float& low, float& band, float input, float coefficient, float resonance, bool highPass) noexcept;

    // Filter coefficient 2 sin(pi fc / fs) for a cutoff in hertz, and the damping for a resonance.
    float filterCoefficient (float cutoffHz, float sampleRate) noexcept;
    float filterDamping (float resonance) noexcept;

    // Modulator rate mapping: a value's position in a range, and an exponential frequency scale.
    float normaliseRange (float value, float minimum, float maximum) noexcept;
    float mapFrequency (float position, float lowest, float highest) noexcept;

    // An advanced modulator phase brought back into [0, 2 pi); 0 for a non-finite one.
    float wrapPhase (float phase) noexcept;
}
