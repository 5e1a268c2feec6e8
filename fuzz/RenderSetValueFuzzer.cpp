// Feeds arbitrary bytes to the render tool's reader of --set values (tools/render/ParameterValues.*),
// as one command-line argument reaches the tool: up to its first zero byte, each byte a character.
// An argument is either refused with a UserError (the tool then sets nothing and stops), or read
// as the parameter that its ID names and a normalised value within [0, 1]; a number stays within
// the range that the tool's listing gives; and the value as the plug-in shows it, set again,
// reads back to the same shown value.
#include "RenderFuzzSupport.h"

using namespace fuzz_support;

namespace
{
    // The argument as the tool's command line hands it on.
    juce::String commandLineArgument (const std::uint8_t* data, size_t size)
    {
        const std::string bytes (reinterpret_cast<const char*> (data), size);
        const char* argument = bytes.c_str();
        return juce::StringArray (&argument, 1)[0];
    }

    duzozod::ParameterSetting read (const juce::String& argument)
    {
        return duzozod::parseSetting (renderToolParameters(), argument);
    }

    void requireWithinListedRange (const duzozod::ParameterEntry& entry, float normalised)
    {
        if (!entry.choices.isEmpty())
            return;

        const auto& range = dynamic_cast<const juce::RangedAudioParameter&> (*entry.parameter).getNormalisableRange();
        const auto plain = range.convertFrom0to1 (normalised);
        require (plain >= entry.minimum && plain <= entry.maximum, "a number set stays within the listed range");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto argument = commandLineArgument (data, size);
    duzozod::ParameterSetting setting;
    try
    {
        setting = read (argument);
    }
    catch (const duzozod::UserError&)
    {
        return 0;
    }

    const auto& entry = entryOf (setting.parameter);
    require (entry.id == argument.upToFirstOccurrenceOf ("=", false, false).trim(), "the parameter is the one the ID names");
    requireAcceptedValueSound (entry, setting.normalisedValue, [&] (const juce::String& shown) {
        return read (entry.id + "=" + shown).normalisedValue;
    });
    requireWithinListedRange (entry, setting.normalisedValue);
    return 0;
}
