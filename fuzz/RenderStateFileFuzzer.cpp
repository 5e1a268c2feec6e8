// Feeds arbitrary bytes to the render tool's reader of --state files (tools/render/StateFile.*),
// which tells a VST3 preset file from a state that --save-state wrote before either goes to the
// hosted plug-in. It must not crash, hang or overrun on any file; a file that begins as a VST3
// preset file does is one; anything else is either refused with a message that names the file,
// or is the framework host's state: XML that the plug-in's state-text guard passes, under the
// host's root element.
#include "RenderFuzzSupport.h"

#include "StateFile.h"
#include "StateTextGuard.h"

using namespace fuzz_support;

namespace
{
    const juce::String fileName = "state.bin";

    std::optional<duzozod::StateFileKind> kindOf (const juce::MemoryBlock& file)
    {
        try
        {
            return duzozod::stateFileKind (file, fileName);
        }
        catch (const duzozod::UserError& refusal)
        {
            require (std::string (refusal.what()).rfind (fileName.toStdString() + " is neither", 0) == 0,
                     "a refused file is named");
            return std::nullopt;
        }
    }

    void requireHostState (const juce::MemoryBlock& file)
    {
        require (stateText::isSafeToParse (file.getData(), (int) file.getSize()), "a host state passes the guard");
        const auto xml = juce::AudioProcessor::getXmlFromBinary (file.getData(), (int) file.getSize());
        require (xml != nullptr && xml->hasTagName ("VST3PluginState"), "a host state has the host's root element");
    }

    void checkFile (const std::uint8_t* data, size_t size)
    {
        const juce::MemoryBlock file (data, size);
        const auto kind = kindOf (file);
        require ((kind == duzozod::StateFileKind::vst3Preset) == duzozod::looksLikeVst3PresetFile (file),
                 "a file is a VST3 preset file when it begins as one");
        if (kind == duzozod::StateFileKind::hostState)
            requireHostState (file);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    withHonestLengthToo (data, size, checkFile);
    return 0;
}
