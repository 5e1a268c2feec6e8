// Helpers for every program that drives the plug-in's processor in-process; see ProcessorSupport.h.
#include "ProcessorSupport.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace processor_support
{
    namespace
    {
        // Builds the exception for a missing parameter. For example, the ID "foo" gives the
        // message: no parameter "foo".
        std::invalid_argument noParameter (const juce::String& id)
        {
            return std::invalid_argument ("no parameter \"" + id.toStdString() + "\"");
        }

        // A linear search for the first parameter derived from RangedAudioParameter with this
        // paramID. Parameters of other types are skipped. If none matches, it throws instead of
        // returning.
        juce::RangedAudioParameter& parameterWithID (juce::AudioProcessor& processor, const juce::String& id)
        {
            for (auto* parameter : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != nullptr && ranged->paramID == id)
                    return *ranged;

            throw noParameter (id);
        }

        std::atomic<float>& rawValue (Processor& processor, const juce::String& id)
        {
            // getRawParameterValue returns nullptr for an unknown ID, and that case is turned into
            // the same exception setPlain throws.
            if (auto* raw = processor.parameters.getRawParameterValue (id))
                return *raw;

            throw noParameter (id);
        }
    }

    void setPlain (juce::AudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto& parameter = parameterWithID (processor, id);
        // The plain value is mapped to 0..1 through the parameter's own range, then set and
        // announced to the host.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    }

    void setAll (juce::AudioProcessor& processor, const Settings& settings)
    {
        // Settings are applied in their given order, so if an ID appears twice, its later value
        // wins.
        for (const auto& setting : settings)
            setPlain (processor, setting.id, setting.plainValue);
    }

    void setRaw (Processor& processor, const juce::String& id, float value)
    {
        // A direct atomic store. It skips the range, the snapping and any listeners.
        rawValue (processor, id).store (value);
    }

    float plain (Processor& processor, const juce::String& id)
    {
        return rawValue (processor, id).load();
    }

    // One value per entry of allParameterIDs, in that order. Throws as soon as one ID is missing.
    std::vector<float> plainValues (Processor& processor)
    {
        std::vector<float> values;
        for (const auto* id : allParameterIDs)
            values.push_back (plain (processor, id));
        return values;
    }

    //==============================================================================
    juce::MemoryBlock savedState (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void loadState (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
    {
        // The block's size is narrowed to int, which is the type the state interface takes.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock envelope (const juce::MemoryBlock& textBytes)
    {
        juce::MemoryOutputStream out;
        // JUCE writes each int little-endian. A 5-byte text gives 4 + 4 + 5 + 1 = 14 bytes.
        out.writeInt ((int) stateMagic);
        out.writeInt ((int) textBytes.getSize());
        out << textBytes;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock envelope (const juce::String& xmlText)
    {
        // getNumBytesAsUTF8 does not count the terminator, so only the text goes in. The envelope
        // adds its own zero byte.
        return envelope (juce::MemoryBlock (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8()));
    }

    //==============================================================================
    void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
    {
        juce::MidiBuffer noMidi;
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // The block refers to the caller's samples from start onward without copying, so
            // processing changes the audio in place. The last block is shorter: 1000 samples in
            // blocks of 256 run as 256, 256, 256 and 232.
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                            std::min (blockSize, audio.getNumSamples() - start));
            processor.processBlock (block, noMidi);
        }
    }

    juce::AudioBuffer<float> processStereo (Processor& processor, const std::vector<float>& left, const std::vector<float>& right)
    {
        // The length comes from left, so right must hold at least as many samples.
        juce::AudioBuffer<float> buffer (2, (int) left.size());
        for (int i = 0; i < (int) left.size(); ++i)
        {
            buffer.setSample (0, i, left[(size_t) i]);
            buffer.setSample (1, i, right[(size_t) i]);
        }
        juce::MidiBuffer noMidi;
        // The whole buffer goes through as a single block, however long it is.
        processor.processBlock (buffer, noMidi);
        return buffer;
    }

    juce::AudioBuffer<float> processBoth (Processor& processor, const std::vector<float>& samples)
    {
        return processStereo (processor, samples, samples);
    }

    std::vector<float> channel (const juce::AudioBuffer<float>& buffer, int channelIndex)
    {
        return { buffer.getReadPointer (channelIndex), buffer.getReadPointer (channelIndex) + buffer.getNumSamples() };
    }

    std::vector<float> constant (int numSamples, float value)
    {
        return std::vector<float> ((size_t) numSamples, value);
    }

    //==============================================================================
    bool filterMemoriesAreZero (const Processor& processor)
    {
        // Each channel's high-pass and low-pass state is compared with a default-constructed
        // SvfState. The check stops at the first one that differs.
        const auto e = processor.engineSnapshot();
        const Processor::SvfState zero;
        for (int c = 0; c < 2; ++c)
            if (e.highPass[c] != zero || e.lowPass[c] != zero)
                return false;
        return true;
    }
}

bool operator== (const DuzozodFiltersAudioProcessor::SvfState& a, const DuzozodFiltersAudioProcessor::SvfState& b) noexcept
{
    // Exact float equality: states must match bit for bit, not within a tolerance.
    return a.low == b.low && a.band == b.band;
}

bool operator!= (const DuzozodFiltersAudioProcessor::SvfState& a, const DuzozodFiltersAudioProcessor::SvfState& b) noexcept
{
    return !(a == b);
}

bool operator== (const DuzozodFiltersAudioProcessor::EngineSnapshot& a, const DuzozodFiltersAudioProcessor::EngineSnapshot& b) noexcept
{
    // The sample rate, the LFO phase and both filters of both channels must all match.
    return a.sampleRate == b.sampleRate && a.lfoPhase == b.lfoPhase
        && a.highPass[0] == b.highPass[0] && a.highPass[1] == b.highPass[1]
        && a.lowPass[0] == b.lowPass[0] && a.lowPass[1] == b.lowPass[1];
}

bool operator!= (const DuzozodFiltersAudioProcessor::EngineSnapshot& a, const DuzozodFiltersAudioProcessor::EngineSnapshot& b) noexcept
{
    return !(a == b);
}

std::ostream& operator<< (std::ostream& out, const DuzozodFiltersAudioProcessor::EngineSnapshot& e)
{
    // Prints, for example, "{ rate 48000, phase 0.5, channel 0 high-pass low/band low-pass
    // low/band, … }".
    out << "{ rate " << e.sampleRate << ", phase " << e.lfoPhase;
    for (int c = 0; c < 2; ++c)
        out << ", channel " << c << " high-pass " << e.highPass[c].low << "/" << e.highPass[c].band
            << " low-pass " << e.lowPass[c].low << "/" << e.lowPass[c].band;
    return out << " }";
}
