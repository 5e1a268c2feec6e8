// Feeds arbitrary bytes to the render tool's audio input (tools/render/AudioInput.*): the
// framework's WAV, AIFF and FLAC readers that the tool registers, behind the tool's own checks,
// reading from memory as the tool reads a file, truncated and lying headers included. An input is
// either refused with a UserError, or is mono or stereo with a finite, positive sample rate and
// at least one sample; every sample is then read, block by block as the tool reads it (past a
// lying header's end too, up to a bound), without a crash or an overrun; integer samples come
// back within [-1, 1]; silence follows the end; and the same block read twice is the same.
#include "FuzzChecks.h"

#include "AudioInput.h"
#include "UserError.h"

#include <cmath>
#include <cstring>

using namespace fuzz_support;

namespace
{
    constexpr int stereo = 2;
    constexpr int blockSize = 512; // the tool's default
    // A lying header may promise days of audio; the reading beyond this is the same as before it.
    constexpr juce::int64 mostSamplesRead = 1 << 13;

    std::unique_ptr<juce::AudioFormatReader> open (const std::uint8_t* data, size_t size)
    {
        try
        {
            return duzozod::openAudioInput (std::make_unique<juce::MemoryInputStream> (data, size, false), "input");
        }
        catch (const duzozod::UserError&)
        {
            return nullptr;
        }
    }

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < stereo; ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    void requireIntegerSamplesInRange (const juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < stereo; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                require (std::abs (block.getSample (c, i)) <= 1.0f, "integer samples read within [-1, 1]");
    }

    void readEverySample (juce::AudioFormatReader& reader)
    {
        juce::AudioBuffer<float> block (stereo, blockSize), again (stereo, blockSize);
        const auto end = std::min (reader.lengthInSamples + blockSize, mostSamplesRead);
        for (juce::int64 position = 0; position < end; position += blockSize)
        {
            duzozod::readInputBlock (reader, block, position, blockSize);
            if (!reader.usesFloatingPointData)
                requireIntegerSamplesInRange (block);
            if (position >= reader.lengthInSamples)
                require (block.getMagnitude (0, blockSize) == 0.0f, "silence follows the end of the input");
        }

        duzozod::readInputBlock (reader, block, 0, blockSize);
        duzozod::readInputBlock (reader, again, 0, blockSize);
        require (sameBits (block, again), "the same block read twice is the same");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto reader = open (data, size);
    if (reader == nullptr)
        return 0;

    require (reader->numChannels == 1 || reader->numChannels == stereo, "an accepted input is mono or stereo");
    require (std::isfinite (reader->sampleRate) && reader->sampleRate > 0.0, "an accepted input has a finite, positive sample rate");
    require (reader->lengthInSamples >= 1, "an accepted input holds a sample at least");
    readEverySample (*reader);
    return 0;
}
