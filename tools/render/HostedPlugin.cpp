/*
 * Loads framework-hosted plug-ins set up for stereo in and out, and moves their state between the
 * forms the tool reads and writes. loadVst3 checks the bundle and defers to loadPlugin, which
 * loads the first plug-in the format finds in the module. vst3ComponentState takes the component
 * part out of the hosting layer's XML state, and processorStateInside trims it to the framework
 * blob at its start. The preset pair goes through the VST3 client extension.
 */
#include "HostedPlugin.h"

#include "StateFile.h"

namespace duzozod
{
    namespace
    {
        // The framework's state blob: four magic bytes, a 32-bit little-endian text length, the
        // text and a closing zero byte.
        constexpr size_t blobHeaderSize = 8, blobTrailerSize = 1;

        // Asks for one stereo input bus and one stereo output bus; the result is false when the
        // plug-in rejects that layout.
        bool useStereoInAndOut (juce::AudioPluginInstance& instance)
        {
            juce::AudioProcessor::BusesLayout stereo;
            stereo.inputBuses.add (juce::AudioChannelSet::stereo());
            stereo.outputBuses.add (juce::AudioChannelSet::stereo());
            return instance.setBusesLayout (stereo);
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormat& format,
                                                           const juce::String& fileOrIdentifier,
                                                           double sampleRate, int blockSize)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, fileOrIdentifier);
        if (found.isEmpty())
            throw UserError ("no " + format.getName().toStdString() + " plug-in found in "
                             + fileOrIdentifier.toStdString());

        juce::String error;
        auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
        if (instance == nullptr)
            throw UserError ("cannot load " + fileOrIdentifier.toStdString() + ": "
                             + (error.isEmpty() ? "the plug-in refused to start" : error.toStdString()));

        if (!useStereoInAndOut (*instance))
            throw UserError (fileOrIdentifier.toStdString() + " does not accept stereo in and stereo out");

        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                         double sampleRate, int blockSize)
    {
        // exists rather than existsAsFile, since a VST3 bundle can be a folder.
        if (!bundle.exists())
            throw UserError (bundle.getFullPathName().toStdString() + ": no such plug-in");

        juce::VST3PluginFormat format;
        return loadPlugin (format, bundle.getFullPathName(), sampleRate, blockSize);
    }

    juce::MemoryBlock vst3ComponentState (juce::AudioPluginInstance& vst3Instance)
    {
        // The hosting layer keeps the component's and the controller's state side by side, each
        // as base64 text in an XML wrapper of its own.
        juce::MemoryBlock hostState;
        vst3Instance.getStateInformation (hostState);

        juce::MemoryBlock componentState;
        // A wrapper that does not parse, or one without an IComponent element, leaves the returned
        // block empty.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                componentState.fromBase64Encoding (component->getAllSubText());

        return componentState;
    }

    juce::MemoryBlock processorStateInside (const juce::MemoryBlock& componentState)
    {
        const auto* bytes = static_cast<const juce::uint8*> (componentState.getData());
        const auto size = componentState.getSize();
        // Bytes 4 to 7 hold the text length, and under 8 bytes it counts as 0 and is refused.
        // Example: a 30-byte state with a length of 15 gives the first 24 bytes and drops 6 bytes
        // of trailer. A length of 22 would not fit in 30 − 9 and is refused.
        const auto textLength = size >= blobHeaderSize ? (size_t) juce::ByteOrder::littleEndianInt (bytes + 4) : 0;
        // The blob must also parse as the framework's XML, so another kind of state is refused
        // even if its length field happens to fit.
        if (textLength == 0 || textLength > size - blobHeaderSize - blobTrailerSize
            || juce::AudioProcessor::getXmlFromBinary (bytes, (int) size) == nullptr)
            throw UserError ("the plug-in's component state does not start with the framework's state blob");

        return { bytes, blobHeaderSize + textLength + blobTrailerSize };
    }

    juce::MemoryBlock vst3PresetFile (juce::AudioPluginInstance& vst3Instance)
    {
        struct PresetReader : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
            juce::MemoryBlock preset;
        };

        PresetReader reader;
        vst3Instance.getExtensions (reader);
        if (reader.preset.isEmpty())
            throw UserError ("the plug-in did not give its state for a VST3 preset file");
        return reader.preset;
    }

    void loadVst3PresetFile (juce::AudioPluginInstance& vst3Instance, const juce::File& file)
    {
        juce::MemoryBlock data;
        if (!file.loadFileAsData (data))
            throw UserError (file.getFullPathName().toStdString() + ": cannot read the preset file");

        struct PresetWriter : juce::ExtensionsVisitor
        {
            explicit PresetWriter (const juce::MemoryBlock& presetFile) : file (presetFile) {}
            // applied stays false for an instance that is not VST3, or for data that setPreset
            // rejects.
            void visitVST3Client (const VST3Client& client) override { applied = client.setPreset (file); }
            const juce::MemoryBlock& file;
            bool applied = false;
        };

        PresetWriter writer (data);
        // setPreset is tried only on data that looksLikeVst3PresetFile accepts; anything else ends
        // in the same error.
        if (looksLikeVst3PresetFile (data))
            vst3Instance.getExtensions (writer);
        if (!writer.applied)
            throw UserError (file.getFullPathName().toStdString() + " is damaged or a VST3 preset of another plug-in");
    }
}
