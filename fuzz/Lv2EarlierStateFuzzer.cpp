// Feeds arbitrary text to the LV2 plug-in's reader of the earlier build's state
// (lv2/EarlierState.*): the framework's base64 form, the binary envelope inside it, and the
// parameter tree's XML text inside that. Whatever it reads must be finite and within each
// parameter's range; and the values it reads, saved again as the earlier build saved them (the
// parameter tree through the framework's XML writer, envelope and base64), must read back the
// same, so that nothing that build wrote is refused or changed.
#include "FuzzSupport.h"

#include "EarlierState.h"

#include <cstring>
#include <string_view>

using namespace fuzz_support;

namespace
{
    // The earlier build's state text for these values: the processor's state blob as the
    // framework wrote it, in the framework's base64 form, as that build's LV2 wrapper stored it.
    std::string earlierBuildText (const lv2plugin::EarlierValues& values)
    {
        juce::XmlElement tree ("PARAMETERS");
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            if (!values[i])
                continue;
            auto* param = tree.createNewChildElement ("PARAM");
            param->setAttribute ("id", engine::parameterTable[i].id);
            param->setAttribute ("value", juce::var ((double) *values[i]).toString());
        }

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (tree, blob);
        return blob.toBase64Encoding().toStdString();
    }

    void requireValuesInRange (const lv2plugin::EarlierValues& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const auto& p = engine::parameterTable[i];
            if (values[i])
                require (std::isfinite (*values[i]) && *values[i] >= p.minimum && *values[i] <= p.maximum,
                         "a value read is finite and within its parameter's range");
        }
    }

    bool sameValues (const lv2plugin::EarlierValues& a, const lv2plugin::EarlierValues& b)
    {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].has_value() != b[i].has_value() || (a[i] && std::memcmp (&*a[i], &*b[i], sizeof (float)) != 0))
                return false;
        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto values = lv2plugin::readEarlierState ({ reinterpret_cast<const char*> (data), size });
    if (!values)
        return 0;

    requireValuesInRange (*values);
    const auto rewritten = lv2plugin::readEarlierState (earlierBuildText (*values));
    require (rewritten.has_value() && sameValues (*rewritten, *values),
             "the values read, saved as the earlier build saved them, read back the same");
    return 0;
}
