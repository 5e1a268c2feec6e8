// The render tool's audio input, on the framework's audio format readers alone, so that the
// fuzz targets read audio exactly as the tool does.
#include "AudioInput.h"

#include "UserError.h"

#include <limits>

namespace duzozod
{
    namespace
    {
        constexpr unsigned int stereo = 2;
        constexpr int inputBufferBytes = 1 << 16;
        // The sample sizes that the formats hold. The framework's WAV and AIFF readers loop forever
        // on a frame larger than their reading buffer, which a header can claim.
        constexpr unsigned int fewestBits = 8, mostBits = 64;

        int chunkName (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); }

        // The framework's WAV reader divides a format chunk's byte rate by its sample rate, as
        // ints, where the chunk claims more than 64 bits a sample: a rate of -1 with the smallest
        // byte rate overflows the quotient, which stops the program.
        bool formatChunkTrapsTheReader (juce::InputStream& in)
        {
            in.skipNextBytes (4); // the format's tag and the channel count
            const auto sampleRate = in.readInt();
            const auto bytesPerSecond = in.readInt();
            in.skipNextBytes (2);
            const auto bitsPerSample = (unsigned int) (int) in.readShort();
            return bitsPerSample > mostBits && sampleRate == -1 && bytesPerSecond == std::numeric_limits<int>::min();
        }

        // The chunks for which the framework's WAV reader allocates as many bytes as they claim.
        bool isAllocatedWhole (int chunkType)
        {
            for (const auto* name : { "bext", "smpl", "inst", "INST", "cue " })
                if (chunkType == chunkName (name))
                    return true;
            return false;
        }

        // Walks a WAV file's chunks as the framework's reader does (it never stops sooner), and
        // tells whether the reader would meet such a format chunk, or one of these that runs past
        // the end of the file: a list of cue labels (the reader walks its entries until its end,
        // and at the end of the file it stands still) or a chunk that it allocates whole (a header
        // may claim gigabytes). Leaves the stream where it was.
        bool wavHeaderDefeatsTheReader (juce::InputStream& in)
        {
            constexpr juce::uint32 shortestDs64Chunk = 28;
            const auto start = in.getPosition();
            const auto firstChunk = in.readInt();
            const bool rf64 = firstChunk == chunkName ("RF64");
            const auto riffLength = (juce::uint32) in.readInt(); // RF64 keeps its lengths in the ds64 chunk
            auto end = rf64 ? 0 : riffLength + (juce::uint64) in.getPosition();
            juce::int64 rf64DataLength = 0;

            bool defeats = false;
            if ((rf64 || firstChunk == chunkName ("RIFF")) && in.readInt() == chunkName ("WAVE"))
            {
                const auto riffStart = in.getPosition() - 4;
                if (rf64 && in.readInt() == chunkName ("ds64"))
                {
                    const auto length = (juce::uint32) in.readInt();
                    const auto chunkEnd = in.getPosition() + length + (length & 1);
                    end = (juce::uint64) in.readInt64() + (juce::uint64) riffStart;
                    rf64DataLength = in.readInt64();
                    in.setPosition (length < shortestDs64Chunk ? in.getTotalLength() : chunkEnd);
                }

                while (!defeats && (juce::uint64) in.getPosition() < end && !in.isExhausted())
                {
                    const auto chunkType = in.readInt();
                    const auto length = (juce::uint32) in.readInt();
                    const auto bodyStart = in.getPosition();
                    const bool rf64Data = rf64 && chunkType == chunkName ("data") && rf64DataLength > 0;
                    if (rf64Data && rf64DataLength > in.getTotalLength())
                        break;

                    const auto bodyLength = rf64Data ? rf64DataLength : (juce::int64) length;
                    const auto bodyEnd = bodyStart + bodyLength + (bodyLength & 1);
                    const bool pastTheEnd = bodyEnd > in.getTotalLength();
                    defeats = (chunkType == chunkName ("fmt ") && formatChunkTrapsTheReader (in))
                           || (pastTheEnd && isAllocatedWhole (chunkType))
                           || (pastTheEnd && chunkType == chunkName ("LIST") && in.readInt() == chunkName ("adtl"));
                    in.setPosition (bodyEnd);
                }
            }

            in.setPosition (start);
            return defeats;
        }
    }

    std::unique_ptr<juce::AudioFormatReader> openAudioInput (std::unique_ptr<juce::InputStream> stream,
                                                             const juce::String& inputName)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        // The readers ask for one block at a time; a buffer turns that into few large reads.
        auto buffered = std::make_unique<juce::BufferedInputStream> (stream.release(), inputBufferBytes, true);
        std::unique_ptr<juce::AudioFormatReader> reader;
        if (!wavHeaderDefeatsTheReader (*buffered))
            reader.reset (formats.createReaderFor (std::move (buffered)));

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
