#include "HostedPlugin.h"

namespace duzozod
{
    namespace
    {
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

        if (! useStereoInAndOut (*instance))
            throw UserError (fileOrIdentifier.toStdString() + " does not accept stereo in and stereo out");

        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle,
                                                         double sampleRate, int blockSize)
    {
        if (! bundle.exists())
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
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                componentState.fromBase64Encoding (component->getAllSubText());

        return componentState;
    }
}
