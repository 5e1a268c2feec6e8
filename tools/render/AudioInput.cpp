// The render tool's audio input, on the framework's audio format readers alone, so that the
// fuzz targets read audio exactly as the tool does.
#include "AudioInput.h"

#include "UserError.h"

namespace duzozod
{
    namespace
    {
        constexpr unsigned int stereo = 2;
        constexpr int inputBufferBytes = 1 << 16;
        // The sample sizes that the formats hold. The framework's WAV and AIFF readers loop forever
        // on a frame larger than their reading buffer, which a header can claim.
        constexpr unsigned int fewestBits = 8, mostBits = 64;
    }

    std::unique_ptr<juce::AudioFormatReader> openAudioInput (std::unique_ptr<juce::InputStream> stream,
                                                             const juce::String& inputName)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        // The readers ask for one block at a time; a buffer turns that into few large reads.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::BufferedInputStream> (stream.release(), inputBufferBytes, true)));
        const auto name = inputName.toStdString();
        if (reader == nullptr)
            throw UserError (name + ": not a readable WAV, AIFF or FLAC file");
        if (reader->numChannels < 1 || reader->numChannels > stereo)
            throw UserError (name + " has " + std::to_string (reader->numChannels)
                             + " channels; only mono and stereo files can be rendered");
        if (reader->bitsPerSample < fewestBits || reader->bitsPerSample > mostBits)
            throw UserError (name + " has samples of " + std::to_string (reader->bitsPerSample) + " bits; only "
                             + std::to_string (fewestBits) + " to " + std::to_string (mostBits) + " bits can be read");
        if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 1)
            throw UserError (name + " holds no audio");
        return reader;
    }

    void readInputBlock (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& block,
                         juce::int64 position, int numSamples)
    {
        block.clear();
        if (position >= reader.lengthInSamples)
            return;

        reader.read (&block, 0, numSamples, position, true, true);
        if (reader.numChannels == 1)
            block.copyFrom (1, 0, block, 0, 0, numSamples);
    }
}
