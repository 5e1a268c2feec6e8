#include "StateFile.h"

#include "StateTextGuard.h"

#include <cstring>

namespace duzozod
{
    namespace
    {
        // A VST3 preset file starts with these four characters.
        constexpr const char* vst3PresetMagic = "VST3";

        // The root element of the state that the framework's VST3 host saves.
        constexpr const char* hostStateTag = "VST3PluginState";
    }

    bool looksLikeVst3PresetFile (const juce::MemoryBlock& data)
    {
        return data.getSize() > 4 && std::memcmp (data.getData(), vst3PresetMagic, 4) == 0;
    }

    StateFileKind stateFileKind (const juce::MemoryBlock& data, const juce::String& fileName)
    {
        if (looksLikeVst3PresetFile (data))
            return StateFileKind::vst3Preset;

        // Any file may be given here, and the framework's XML reader hangs, overruns its buffer or
        // overflows the stack on some hostile text: the plug-in's own guard keeps such text from it.
        const auto xml = stateText::isSafeToParse (data.getData(), (int) data.getSize())
                             ? juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize())
                             : nullptr;
        if (xml == nullptr || !xml->hasTagName (hostStateTag))
            throw UserError (fileName.toStdString() + " is neither a state saved by --save-state nor a .vstpreset file");

        return StateFileKind::hostState;
    }
}
