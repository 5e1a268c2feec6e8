#include "TextFile.h"

#include "StateTextGuard.h"

namespace duzozod
{
    juce::String textOf (const juce::MemoryBlock& bytes, const juce::String& sourceName)
    {
        const auto* data = bytes.getData();
        const bool utf16 = bytes.getSize() >= 2
                        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data));
        if (!utf16 && !stateText::isValidUtf8 (data, bytes.getSize()))
            throw UserError (sourceName.toStdString() + " is not text in UTF-8");

        return juce::String::createStringFromData (data, (int) bytes.getSize());
    }
}
