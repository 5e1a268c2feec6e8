// Feeds arbitrary bytes to the render tool's reader of --state files (tools/render/StateFile.*),
// which tells a VST3 preset file from a state that --save-state wrote before either goes to the
// hosted plug-in. It must not crash, hang or overrun on any file; a file that begins as a VST3
// preset file does is one; anything else is either refused with a message that names the file,
// or is the framework host's state, which, saved again through the framework's writer, reads as
// the same kind with the same XML.
#include "RenderFuzzSupport.h"

#include "StateFile.h"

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

    void requireHostStateSavesAlike (const juce::MemoryBlock& file)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (file.getData(), (int) file.getSize());
        juce::MemoryBlock saved;
        juce::AudioProcessor::copyXmlToBinary (*xml, saved);
        require (kindOf (saved) == duzozod::StateFileKind::hostState, "a host state saved again is one");

        const auto reloaded = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        require (reloaded->isEquivalentTo (xml.get(), false), "a host state saved again has the same XML");
    }

    void checkFile (const std::uint8_t* data, size_t size)
    {
        const juce::MemoryBlock file (data, size);
        const auto kind = kindOf (file);
        require ((kind == duzozod::StateFileKind::vst3Preset) == duzozod::looksLikeVst3PresetFile (file),
                 "a file is a VST3 preset file when it begins as one");
        if (kind == duzozod::StateFileKind::hostState)
            requireHostStateSavesAlike (file);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    withHonestLengthToo (data, size, checkFile);
    return 0;
}
