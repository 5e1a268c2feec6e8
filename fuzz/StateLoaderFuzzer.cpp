// Feeds arbitrary bytes to setStateInformation, as a damaged or hostile project file would. After
// every load each parameter must be finite and within its range; a blob that cannot be used (too
// short, wrong magic, no text, text that is not valid UTF-8 or does not parse as XML, a root
// other than "PARAMETERS", nesting too deep) must change nothing; a parameter that the blob does not mention keeps its value; and
// whatever the plug-in then saves must reload to the same values.
#include "FuzzSupport.h"

#include <cstdint>
#include <iconv.h>
#include <string_view>
#include <vector>

using namespace fuzz_support;

namespace
{
    // Values away from the defaults and from the ranges' ends, so that any change shows.
    void setStartingValues (Processor& p)
    {
        float position = 0.31f;
        for (auto* param : p.getParameters())
        {
            param->setValueNotifyingHost (position);
            position += 0.037f;
        }
    }

    bool envelopeIsUnusable (const std::uint8_t* data, size_t size)
    {
        return size <= stateHeaderSize || wordAt (data, 0) != stateMagic || (std::int32_t) wordAt (data, 4) <= 0;
    }

    // The text that the envelope declares, cut at the end of the blob.
    std::string_view declaredBytes (const std::uint8_t* data, size_t size)
    {
        const auto declared = (size_t) (std::int32_t) wordAt (data, 4);
        return { reinterpret_cast<const char*> (data) + stateHeaderSize, std::min (size - stateHeaderSize, declared) };
    }

    // Judged independently of the loader's own check: the C library's converter refuses anything
    // that is not UTF-8 (stray or missing continuation bytes, overlong forms, surrogates, code
    // points above U+10FFFF). The text ends at its first zero byte, as it does for the reader.
    bool isValidUtf8 (std::string_view bytes)
    {
        bytes = bytes.substr (0, std::min (bytes.size(), bytes.find ('\0')));
        const auto converter = iconv_open ("UTF-32LE", "UTF-8");
        std::vector<char> converted (bytes.size() * 4 + 4);
        auto* in = const_cast<char*> (bytes.data());
        auto* out = converted.data();
        size_t inLeft = bytes.size(), outLeft = converted.size();
        const bool valid = iconv (converter, &in, &inLeft, &out, &outLeft) != (size_t) -1 && inLeft == 0;
        iconv_close (converter);
        return valid;
    }

    juce::String declaredText (const std::uint8_t* data, size_t size)
    {
        const auto declared = (size_t) (std::int32_t) wordAt (data, 4);
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + stateHeaderSize,
                                       (int) std::min (size - stateHeaderSize, declared));
    }

    bool mentions (const juce::XmlElement& root, const juce::String& id)
    {
        for (auto* child : root.getChildIterator())
            if (!child->isTextElement() && child->getStringAttribute ("id") == id)
                return true;
        return false;
    }

    // For a load that changed something: the blob must have been one the loader may use.
    void requireUsableBlobRespected (Processor& p, const juce::XmlElement* xml, const std::vector<float>& valuesBefore)
    {
        require (xml != nullptr && xml->hasTagName ("PARAMETERS"),
                 "XML that does not parse, or has another root, changes nothing");
        require (depthOf (*xml) <= deepestUsableNesting, "a blob nested too deeply is refused");

        const auto valuesAfter = plainValues (p);
        for (size_t i = 0; i < allParameterIDs.size(); ++i)
            if (!mentions (*xml, allParameterIDs[i]))
                require (valuesAfter[i] == valuesBefore[i], "a parameter that the blob does not mention keeps its value");
    }

    void requireSavedStateReloadsExactly (Processor& p)
    {
        Processor reloaded;
        loadState (reloaded, savedState (p));
        require (plainValues (reloaded) == plainValues (p), "a state the plug-in saved reloads to the same values");
    }

    void checkLoad (const std::uint8_t* data, size_t size)
    {
        Processor p;
        setStartingValues (p);
        const auto before = savedState (p);
        const auto valuesBefore = plainValues (p);

        p.setStateInformation (data, (int) size);

        requireParametersFiniteAndInRange (p);
        const bool changed = savedState (p) != before;

        if (envelopeIsUnusable (data, size))
        {
            require (!changed, "a blob with an unusable envelope changes nothing");
        }
        else
        {
            const auto text = declaredText (data, size);

            // The framework's reader overruns text that is not valid UTF-8, so the loader must refuse it.
            if (!isValidUtf8 (declaredBytes (data, size)))
            {
                require (!changed, "text that is not valid UTF-8 changes nothing");
            }
            // Parsed here only once the loader has parsed it: the reader can crash or hang on hostile
            // text, and a load that changed nothing needs no parse to be judged.
            else if (changed)
            {
                const auto xml = juce::parseXML (text);
                requireUsableBlobRespected (p, xml.get(), valuesBefore);
            }
        }

        requireSavedStateReloadsExactly (p);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    initialiseFrameworkOnce();
    withHonestLengthToo (data, size, checkLoad);
    return 0;
}
