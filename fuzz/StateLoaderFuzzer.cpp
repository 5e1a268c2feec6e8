// Feeds arbitrary bytes to setStateInformation, as a damaged or hostile project file would. After
// every load each parameter must be finite and within its range; a blob that cannot be used (too
// short, wrong magic, no text, XML that does not parse, a root other than "PARAMETERS", nesting
// too deep) must change nothing; a parameter that the blob does not mention keeps its value; and
// whatever the plug-in then saves must reload to the same values.
#include "FuzzSupport.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace fuzz_support;

namespace
{
    constexpr std::uint32_t stateMagic = 0x21324356; // "VC2!"
    constexpr size_t headerSize = 8;
    constexpr int deepestUsableNesting = 64;

    juce::MemoryBlock save (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    std::vector<float> plainValues (Processor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (p.parameters.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (param)->paramID)->load());
        return values;
    }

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

    std::uint32_t wordAt (const std::uint8_t* data, size_t offset)
    {
        return juce::ByteOrder::littleEndianInt (data + offset);
    }

    bool envelopeIsUnusable (const std::uint8_t* data, size_t size)
    {
        return size <= headerSize || wordAt (data, 0) != stateMagic || (std::int32_t) wordAt (data, 4) <= 0;
    }

    // The text that the envelope declares, cut at the end of the blob.
    juce::String declaredText (const std::uint8_t* data, size_t size)
    {
        const auto declared = (size_t) (std::int32_t) wordAt (data, 4);
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (data) + headerSize,
                                       (int) std::min (size - headerSize, declared));
    }

    // No element can nest deeper than the text has '<' characters: below the bound, parsing here
    // is safe even if the loader wrongly let a deep blob through.
    bool tooFewTagsToNestDeeply (const juce::String& text)
    {
        // Byte by byte: the framework's character iterator can step past the end of invalid UTF-8.
        int openings = 0;
        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
            if (*p == '<' && ++openings > deepestUsableNesting)
                return false;
        return true;
    }

    int depthOf (const juce::XmlElement& element)
    {
        int deepestChild = 0;
        for (auto* child : element.getChildIterator())
            deepestChild = std::max (deepestChild, depthOf (*child));
        return deepestChild + 1;
    }

    bool mentions (const juce::XmlElement& root, const juce::String& id)
    {
        for (auto* child : root.getChildIterator())
            if (! child->isTextElement() && child->getStringAttribute ("id") == id)
                return true;
        return false;
    }

    void requireUsableBlobRespected (Processor& p, const juce::XmlElement* xml, bool changed,
                                     const std::vector<float>& valuesBefore)
    {
        if (xml == nullptr || ! xml->hasTagName ("PARAMETERS"))
        {
            require (! changed, "XML that does not parse, or has another root, changes nothing");
            return;
        }

        if (! changed)
            return;

        require (depthOf (*xml) <= deepestUsableNesting, "a blob nested too deeply is refused");

        const auto valuesAfter = plainValues (p);
        int index = 0;
        for (auto* param : p.getParameters())
        {
            const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
            if (! mentions (*xml, id))
                require (valuesAfter[(size_t) index] == valuesBefore[(size_t) index],
                         "a parameter that the blob does not mention keeps its value");
            ++index;
        }
    }

    void requireSavedStateReloadsExactly (Processor& p)
    {
        const auto saved = save (p);
        Processor reloaded;
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        require (plainValues (reloaded) == plainValues (p), "a state the plug-in saved reloads to the same values");
    }

    void checkLoad (const std::uint8_t* data, size_t size)
    {
        Processor p;
        setStartingValues (p);
        const auto before = save (p);
        const auto valuesBefore = plainValues (p);

        p.setStateInformation (data, (int) size);

        requireParametersFiniteAndInRange (p);
        const bool changed = save (p) != before;

        if (envelopeIsUnusable (data, size))
        {
            require (! changed, "a blob with an unusable envelope changes nothing");
        }
        else
        {
            const auto text = declaredText (data, size);

            // The framework's reader overruns text that is not valid UTF-8, so the loader must refuse it.
            if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()))
                require (! changed, "text that is not valid UTF-8 changes nothing");
            // Parsed here only where that is known to be safe: few tags, or the loader parsed it.
            else if (changed || tooFewTagsToNestDeeply (text))
            {
                const auto xml = juce::parseXML (text);
                requireUsableBlobRespected (p, xml.get(), changed, valuesBefore);
            }
        }

        requireSavedStateReloadsExactly (p);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    initialiseFrameworkOnce();
    checkLoad (data, size);

    // Mutations rarely keep the length field honest; load the blob a second time with a length
    // that matches, so that the XML reader sees the whole text.
    if (size > headerSize && wordAt (data, 0) == stateMagic)
    {
        std::vector<std::uint8_t> honest (data, data + size);
        const auto length = juce::ByteOrder::swapIfBigEndian ((std::uint32_t) (size - headerSize));
        std::memcpy (honest.data() + 4, &length, sizeof (length));
        checkLoad (honest.data(), honest.size());
    }

    return 0;
}
