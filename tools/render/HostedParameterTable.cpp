// The parameter table of a plug-in hosted through the framework's hosting layer: the IDs that a
// user types, recovered from what the host sees of the plug-in. Kept apart from ParameterValues.cpp
// so that the value readers there also build without the hosting layer (the fuzz targets).
#include "ParameterValues.h"

#include <map>

namespace duzozod
{
    namespace
    {
        // A JUCE plug-in names its parameters in its saved state, and its VST3 layer numbers each
        // one by the ID string's hash with the top bit cleared: recover the strings that way.
        std::map<juce::String, juce::String> idStringsByHostNumber (juce::AudioPluginInstance& instance)
        {
            std::map<juce::String, juce::String> ids;
            const auto state = vst3ComponentState (instance);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
            if (xml == nullptr)
                return ids;

            for (auto* element : xml->getChildIterator())
            {
                const auto id = element->getStringAttribute ("id");
                if (id.isNotEmpty())
                    ids[juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu)] = id;
            }
            return ids;
        }

        // An LV2 host names a parameter by URI; the user types its last segment.
        juce::String lastUriSegment (const juce::String& hostId)
        {
            return hostId.fromLastOccurrenceOf (":", false, false).fromLastOccurrenceOf ("#", false, false);
        }

        ParameterTable::UserIdOf hostedUserIds (juce::AudioPluginInstance& instance)
        {
            return [&instance, idStrings = idStringsByHostNumber (instance)] (const juce::AudioProcessorParameter& p) {
                if (&p == instance.getBypassParameter())
                    return juce::String (bypassId);

                const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&p);
                const auto hostId = hosted != nullptr ? hosted->getParameterID() : juce::String (p.getParameterIndex());
                const auto found = idStrings.find (hostId);
                return found != idStrings.end() ? found->second : lastUriSegment (hostId);
            };
        }
    }

    ParameterTable::ParameterTable (juce::AudioPluginInstance& instance)
        : ParameterTable (instance.getParameters(), hostedUserIds (instance))
    {
    }
}
