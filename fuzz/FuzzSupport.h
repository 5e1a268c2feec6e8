#pragma once

#include "ProcessorSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry point that libFuzzer calls with each input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

// What both fuzz targets share: the framework set up once per process, and a check that turns a
// broken promise into a crash that libFuzzer records with the input that caused it.
namespace fuzz_support
{
    using namespace processor_support;

    // Parameter trees and listeners expect the framework's message manager, as inside a host. It
    // lives until the process ends: libFuzzer exits from inside a run, where tearing the framework
    // down under the processors' feet would only report our own shutdown order.
    inline void initialiseFrameworkOnce()
    {
        static const auto* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
    }

    inline void require (bool condition, const char* what)
    {
        if (condition)
            return;

        std::fprintf (stderr, "Broken promise: %s\n", what);
        std::abort();
    }

    // Every parameter, as the host and the audio thread see it: a finite plain value inside its
    // range and a normalised value inside [0, 1].
    inline void requireParametersFiniteAndInRange (Processor& p)
    {
        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            require (ranged != nullptr, "every parameter has a range");

            const auto& range = ranged->getNormalisableRange();
            const float raw = plain (p, ranged->paramID);
            const float normalised = ranged->getValue();

            require (std::isfinite (raw), "plain parameter value is finite");
            require (raw >= range.start && raw <= range.end, "plain parameter value is within its range");
            require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                     "normalised parameter value is within [0, 1]");
        }
    }
}
