// The per-sample engine, the oracle that the vector engine is held to (every sample of one
// channel, then of the other, through the stages one call at a time, then the width stage), in
// standard C++ with EngineFormulas.h and Stages.h only.
#pragma once

#include "EngineFormulas.h"

namespace engine
{
    // Computes every block value anew and every sample through the straightforward chain.
    class ReferenceEngine
    {
    public:
        float blockValue (BlockValue, float rawValue, BlockValueFormula, float sampleRate) const noexcept;
        void processOpenBlock (float* const channels[2], int numSamples, const BlockSettings&,
                               FilterMemories&) const noexcept;

    private:
        // What the modulator hands one sample index: the drive and both coefficients to use, and
        // the triangle itself for the width stage.
        struct ModulatedValues
        {
            float drive, hpCoefficient, lpCoefficient, lfo;
        };

        static ModulatedValues modulatedValuesAt (const BlockSettings&, int sampleIndex) noexcept;
        static float processSample (float x, const BlockSettings&, const ModulatedValues&, FilterMemories&,
                                    int channel) noexcept;
        static void applyWidth (float* left, float* right, int numSamples, const BlockSettings&) noexcept;
    };
}
