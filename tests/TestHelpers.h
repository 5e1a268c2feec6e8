#pragma once

#include "PluginProcessor.h"

#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace testing_helpers
{
    using Processor = DuzozodFiltersAudioProcessor;

    // Writes a parameter's plain value the way the host does: through the normalised value.
    inline void setPlain (Processor& p, const char* id, float plainValue)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    inline float plain (Processor& p, const char* id)
    {
        return p.parameters.getRawParameterValue (id)->load();
    }

    inline void setAll (Processor& p, std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, value] : values)
            setPlain (p, id, value);
    }

    // Processes one stereo block holding the given left and right samples, and returns it.
    inline juce::AudioBuffer<float> processStereo (Processor& p, const std::vector<float>& left,
                                                   const std::vector<float>& right)
    {
        juce::AudioBuffer<float> buffer (2, (int) left.size());
        for (int i = 0; i < (int) left.size(); ++i)
        {
            buffer.setSample (0, i, left[(size_t) i]);
            buffer.setSample (1, i, right[(size_t) i]);
        }
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        return buffer;
    }

    inline juce::AudioBuffer<float> processBoth (Processor& p, const std::vector<float>& samples)
    {
        return processStereo (p, samples, samples);
    }

    inline std::vector<float> channel (const juce::AudioBuffer<float>& buffer, int ch)
    {
        return { buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples() };
    }

    inline std::vector<float> constant (int n, float value)
    {
        return std::vector<float> ((size_t) n, value);
    }
}

namespace testing_helpers
{
    inline bool filterMemoriesAreZero (const Processor& p)
    {
        const auto e = p.engineSnapshot();
        for (int c = 0; c < 2; ++c)
            for (const auto& s : { e.highPass[c], e.lowPass[c] })
                if (s.low != 0.0f || s.band != 0.0f)
                    return false;
        return true;
    }

    inline bool sameEngineState (const Processor::EngineSnapshot& a, const Processor::EngineSnapshot& b)
    {
        auto same = [] (const Processor::SvfState& x, const Processor::SvfState& y)
        { return x.low == y.low && x.band == y.band; };

        return a.sampleRate == b.sampleRate && a.lfoPhase == b.lfoPhase
            && same (a.highPass[0], b.highPass[0]) && same (a.highPass[1], b.highPass[1])
            && same (a.lowPass[0], b.lowPass[0]) && same (a.lowPass[1], b.lowPass[1]);
    }

    // Writes a raw value straight into the parameter's atomic, bypassing the range's snapping:
    // how a value between two interval steps, or a corrupt one, reaches the audio thread.
    inline void setRaw (Processor& p, const char* id, float rawValue)
    {
        p.parameters.getRawParameterValue (id)->store (rawValue);
    }
}

namespace testing_helpers
{
    inline constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    inline constexpr float infinity = std::numeric_limits<float>::infinity();
}

namespace testing_helpers
{
    // A blob in the saved-state envelope (magic "VC2!", text length, text, a zero byte) around the
    // given text bytes, with the length field set honestly.
    inline juce::MemoryBlock envelope (const juce::MemoryBlock& textBytes)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) textBytes.getSize());
        out << textBytes;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock envelope (const juce::String& xmlText)
    {
        return envelope (juce::MemoryBlock (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8()));
    }
}
