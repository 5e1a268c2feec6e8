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

        // The framework's conversion reads the byte after the text when nothing follows a byte-order
        // mark, as a stream's text always has; a copy gives it that zero byte.
        juce::MemoryBlock terminated (bytes);
        terminated.append ("", 1);
        return juce::String::createStringFromData (terminated.getData(), (int) bytes.getSize());
    }
}
