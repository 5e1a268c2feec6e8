// Drives the audio callback as a careless or broken host might: any sample rate (0, negative,
// NaN, tiny, huge), any block size and channel count, any input samples, and parameter values
// set through the host's normalised path or written straight into the parameters' atomics
// (non-finite and out of range included). Every processed block must come back finite and within
// [-1, 1] on channels 0 and 1 with further channels cleared, a block the callback must not touch
// must stay untouched, and the signal engine's state must stay finite and within its bounds.
// A second processor beside it takes the same host through the per-sample reference engine:
// output and engine state must be the same, bit for bit, on the vector code for any instruction
// set.
#include "FuzzSupport.h"
#include "VectorEngine.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>

using namespace fuzz_support;

namespace
{
    constexpr int maxChannels = 8;
    constexpr int maxBlockSize = 2048; // large enough for every host, small enough for fast runs
    constexpr int maxBlocks = 6;
    constexpr float filterMemoryLimit = 2.0f;
    constexpr float twoPi = 6.2831855f;

    template <typename Value, size_t n>
    Value pick (FuzzedDataProvider& in, const Value (&choices)[n])
    {
        return choices[in.ConsumeIntegralInRange<size_t> (0, n - 1)];
    }

    double chooseSampleRate (FuzzedDataProvider& in)
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        static const double typical[] = { 0.0, -0.0, -1.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                                          inf, -inf, std::numeric_limits<double>::denorm_min(), 1.0e-30, 1.0,
                                          100.0, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0,
                                          768000.0, 1.0e9, 1.0e38, 1.0e300, std::numeric_limits<double>::max() };

        if (in.ConsumeBool())
            return pick (in, typical);

        const auto bits = in.ConsumeIntegral<std::uint64_t>();
        double rate;
        std::memcpy (&rate, &bits, sizeof (rate));
        return rate;
    }

    float arbitraryFloat (FuzzedDataProvider& in)
    {
        const auto bits = in.ConsumeIntegral<std::uint32_t>();
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    float extremeFloat (FuzzedDataProvider& in)
    {
        constexpr float inf = std::numeric_limits<float>::infinity();
        static const float extremes[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf,
                                          std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                          std::numeric_limits<float>::denorm_min(), -0.0f, 0.0f, 1.0e-7f,
                                          0.5f, -0.5f, 1.0f, -1.0f, 1.5f, 1.0e30f, -1.0e30f, 0.4999999f,
                                          2.5f, -2.5f, 6.5f, 7.0f, 1024.5f, 3.0e9f, -3.0e9f };
        return pick (in, extremes);
    }

    // The processor under test and the reference beside it, which every host call reaches alike.
    struct Processors
    {
        Processor& tested;
        Processor& reference;
    };

    juce::RangedAudioParameter& parameterAt (Processor& p, int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
    }

    // One parameter: left alone, set as the host does, or its atomic overwritten with any value.
    void changeParameter (Processors both, int index, FuzzedDataProvider& in)
    {
        const auto& param = parameterAt (both.tested, index);
        const auto& range = param.getNormalisableRange();
        float rawValue;

        switch (in.ConsumeIntegralInRange<int> (0, 5))
        {
            case 0: return;
            case 1:
            {
                const float normalised = in.ConsumeProbability<float>();
                for (auto* p : { &both.tested, &both.reference })
                    parameterAt (*p, index).setValueNotifyingHost (normalised);
                return;
            }
            case 2: rawValue = range.start + in.ConsumeProbability<float>() * (range.end - range.start); break;
            case 3: rawValue = pick (in, { range.start, range.end, range.start - 1.0f, range.end + 1.0f, range.start - 0.01f, range.end + 0.01f }); break;
            case 4: rawValue = extremeFloat (in); break;
            default: rawValue = arbitraryFloat (in); break;
        }

        for (auto* p : { &both.tested, &both.reference })
            p->parameters.getRawParameterValue (param.paramID)->store (rawValue);
    }

    float nextSample (FuzzedDataProvider& in, int mode, int index)
    {
        switch (mode)
        {
            case 0: return 0.0f; // silence: where the runaway guard acts
            case 1: return std::sin ((float) index * 0.07f) * 1.2f;
            case 2: return extremeFloat (in);
            default: return arbitraryFloat (in);
        }
    }

    void fill (juce::AudioBuffer<float>& buffer, FuzzedDataProvider& in)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const int mode = in.ConsumeIntegralInRange<int> (0, 3);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, nextSample (in, mode, i));
        }
    }

    int chooseBlockSize (FuzzedDataProvider& in)
    {
        static const int typical[] = { 0, 1, 2, 3, 7, 31, 32, 64, 127, 128, 441, 512, 1024, maxBlockSize };
        return in.ConsumeBool() ? pick (in, typical) : in.ConsumeIntegralInRange<int> (0, maxBlockSize);
    }

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    bool filterMemoryIsSane (const Processor::SvfState& s)
    {
        return std::abs (s.low) <= filterMemoryLimit && std::abs (s.band) <= filterMemoryLimit;
    }

    void requireEngineStateSane (const Processor& p)
    {
        const auto e = p.engineSnapshot();
        require (std::isfinite (e.sampleRate) && e.sampleRate > 0.0, "the engine's sample rate is finite and positive");
        require (e.lfoPhase >= 0.0f && e.lfoPhase < twoPi, "the modulator phase stays within [0, 2 pi)");
        for (int c = 0; c < 2; ++c)
            require (filterMemoryIsSane (e.highPass[c]) && filterMemoryIsSane (e.lowPass[c]),
                     "filter memories stay finite and within [-2, 2]");
    }

    void requireProcessedBlockSane (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float s = buffer.getSample (c, i);
                require (std::isfinite (s) && s >= -1.0f && s <= 1.0f, "output samples are finite and within [-1, 1]");
            }

        for (int c = 2; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                require (buffer.getSample (c, i) == 0.0f, "channels beyond the second are cleared");
    }

    void processOneBlock (Processors both, FuzzedDataProvider& in)
    {
        Processor& p = both.tested;
        for (int index = 0; index < p.getParameters().size(); ++index)
            changeParameter (both, index, in);

        const int channels = in.ConsumeIntegralInRange<int> (0, maxChannels);
        juce::AudioBuffer<float> buffer (channels, chooseBlockSize (in));
        fill (buffer, in);

        const juce::AudioBuffer<float> input (buffer);
        const auto engineBefore = p.engineSnapshot();
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);

        juce::AudioBuffer<float> referenceBuffer (input);
        both.reference.processBlockReference (referenceBuffer);
        require (sameBits (buffer, referenceBuffer), "the vector engine's output is the reference engine's, bit for bit");
        require (p.engineSnapshot() == both.reference.engineSnapshot(), "the vector engine's state is the reference engine's");

        if (channels < 2 || buffer.getNumSamples() < 1)
        {
            require (sameBits (buffer, input), "a block with fewer than two channels or no samples is left as it came");
            require (p.engineSnapshot() == engineBefore, "such a block changes no engine state");
        }
        else
        {
            requireProcessedBlockSane (buffer);
        }

        requireEngineStateSane (p);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    initialiseFrameworkOnce();
    FuzzedDataProvider in (data, size);

    // The instruction set follows from the input's length rather than from its bytes, so that
    // inputs found before keep their meaning.
    using InstructionSet = engine::VectorEngine::InstructionSet;
    constexpr InstructionSet instructionSets[] { InstructionSet::widestAvailable, InstructionSet::baseline,
                                                 InstructionSet::portable };
    engine::VectorEngine::useInstructionSet (instructionSets[size % std::size (instructionSets)]);
    Processor p;
    engine::VectorEngine::useInstructionSet (InstructionSet::widestAvailable);
    Processor reference;
    const Processors both { p, reference };

    const int blocks = in.ConsumeIntegralInRange<int> (1, maxBlocks);

    for (int b = 0; b < blocks; ++b)
    {
        // A host may prepare again at any time between blocks, with a new rate.
        if (b == 0 || in.ConsumeBool())
        {
            const double sampleRate = chooseSampleRate (in);
            const int blockSize = chooseBlockSize (in);
            p.prepareToPlay (sampleRate, blockSize);
            reference.prepareToPlay (sampleRate, blockSize);
            requireEngineStateSane (p);
        }

        processOneBlock (both, in);
    }

    return 0;
}
