// Feeds arbitrary bytes to the state-text guard (plugin/StateTextGuard.*) and then, where it lets
// them through, to the framework's XML reader and value tree, exactly as the processor's state
// loader does, without the processor around them. A blob the guard passes must parse without a
// crash, a hang or undefined behaviour, and nest no deeper than the guard's bound; a value that
// counts as a finite number must be one within a float's range (and, where a parameter can hold
// it, count as one again as the processor writes it); and a tree that would be loaded must save,
// through the framework's writer, to a blob that the guard passes again and that reloads to the
// same tree, values and all.
#include "FuzzSupport.h"
#include "ParameterTable.h"
#include "StateTextGuard.h"

#include <limits>

using namespace fuzz_support;

namespace
{
    const juce::Identifier valueAttribute ("value");

    bool isGuardedNumberInRange (const juce::String& text)
    {
        const auto value = text.getDoubleValue();
        return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
    }

    // Whether a parameter can hold the value: within the widest of the parameters' ranges.
    bool fitsAParameter (double value)
    {
        for (const auto& p : engine::parameterTable)
            if (value >= p.minimum && value <= p.maximum)
                return true;
        return false;
    }

    // Every value that the loader would keep is a number in a float's range; and where a parameter
    // can hold it, the number as the processor writes it back (a float, as the parameter tree's
    // double property) counts too.
    void requireNumbersSound (const juce::ValueTree& tree)
    {
        for (const auto& child : tree)
        {
            const auto text = child[valueAttribute].toString();
            if (!child.hasProperty (valueAttribute) || !stateText::isFiniteNumber (text))
                continue;

            require (isGuardedNumberInRange (text), "a value that counts as a finite number is one within a float's range");
            const auto held = (float) text.getDoubleValue();
            if (fitsAParameter (held))
                require (stateText::isFiniteNumber (juce::var ((double) held).toString()),
                         "a value as the processor writes it counts as a finite number");
        }
    }

    void requireSavedTreeReloadsAlike (const juce::ValueTree& tree)
    {
        juce::MemoryBlock saved;
        juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), saved);
        require (stateText::isSafeToParse (saved.getData(), (int) saved.getSize()),
                 "the guard passes what the framework's writer saves of a loadable tree");

        const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        require (xml != nullptr, "a saved tree parses again");
        const auto reloaded = juce::ValueTree::fromXml (*xml);
        require (!stateText::repeatsAnAttribute (reloaded), "a saved tree repeats no attribute");
        // Compared as text: the framework's own comparison of an empty binary property (an attribute
        // named "base64:...") hands a null pointer to memcmp.
        require (reloaded.toXmlString() == tree.toXmlString(), "a saved tree reloads to the same tree");
    }

    void checkBlob (const std::uint8_t* data, size_t size)
    {
        const bool safe = stateText::isSafeToParse (data, (int) size);
        require (safe == stateText::isSafeToParse (data, (int) size), "the guard gives the same answer twice");
        if (!safe)
            return;

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);
        // Checked at every depth, not only where the stack would overflow: a guard that misjudges
        // the reader's nesting shows it here long before a fuzzer builds thousands of levels.
        require (xml == nullptr || depthOf (*xml) <= deepestUsableNesting,
                 "text the guard passes nests no deeper than its bound");
        if (xml == nullptr || stateText::holdsBinaryAttribute (*xml))
            return;

        const auto tree = juce::ValueTree::fromXml (*xml);
        if (stateText::repeatsAnAttribute (tree))
            return;

        requireNumbersSound (tree);
        requireSavedTreeReloadsAlike (tree);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    withHonestLengthToo (data, size, checkBlob);
    return 0;
}
