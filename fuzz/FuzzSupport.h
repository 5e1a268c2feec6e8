#pragma once

#include "FuzzChecks.h"
#include "ProcessorSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// What the fuzz targets on the plug-in's shared code share: the framework set up once per
// process, the parameters' checks, the saved-state envelope and its nesting.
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

    // The deepest nesting that a state may have and still be read: a promise of the state guard,
    // stated here apart from its own bound.
    constexpr int deepestUsableNesting = 64;

    // Text elements, which the reader makes of the text between tags, are leaves of no depth.
    inline int depthOf (const juce::XmlElement& element)
    {
        int deepestChild = 0;
        for (auto* child : element.getChildIterator())
            if (!child->isTextElement())
                deepestChild = std::max (deepestChild, depthOf (*child));
        return deepestChild + 1;
    }

    inline std::uint32_t wordAt (const std::uint8_t* data, size_t offset)
    {
        return juce::ByteOrder::littleEndianInt (data + offset);
    }

    // Runs the check on the blob, and, when it starts as a saved state does, once more with a
    // text length that matches the blob: mutations rarely keep the length field honest, and
    // only then does the XML reader see the whole text.
    template <typename Check>
    void withHonestLengthToo (const std::uint8_t* data, size_t size, Check&& check)
    {
        check (data, size);
        if (size <= stateHeaderSize || wordAt (data, 0) != stateMagic)
            return;

        std::vector<std::uint8_t> honest (data, data + size);
        const auto length = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) (size - stateHeaderSize));
        std::memcpy (honest.data() + 4, &length, sizeof (length));
        check (honest.data(), honest.size());
    }
}
