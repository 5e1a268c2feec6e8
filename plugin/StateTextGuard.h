// The checks that a saved-state blob must pass before the framework's XML reader or the parameter
// tree sees its text, using only the framework's string, character and value-tree types.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace stateText
{
    // Whether the XML text of a state envelope (the framework's binary header, then the text) can
    // go to the framework's reader: well-formed XML of the shape the framework's writer produces
    // (no processing instruction or DOCTYPE inside or before the root element but the
    // declaration), nested within a bound, with well-formed character references only, and valid
    // UTF-8.
    bool isSafeToParse (const void* data, int sizeInBytes);

    // Whether a parsed state repeats an attribute within one element, which well-formed XML never
    // does.
    bool repeatsAnAttribute (const juce::ValueTree& state);

    // Whether the text is valid UTF-8 up to its first zero byte: every lead byte followed by
    // exactly its continuation bytes, no overlong form, no surrogate, nothing above U+10FFFF. The
    // framework's own check lets malformed sequences through, on which its strings then read past
    // the end of their buffer.
    bool isValidUtf8 (const void* text, size_t length);

    // Whether a parsed state holds an attribute that the value tree decodes as binary data (its
    // name starts "base64:"). Our own state never holds one, and the framework allocates the size
    // that such a value declares unchecked: a negative or huge one asks for more memory than there
    // is, and the allocation's failure is thrown out of the load.
    bool holdsBinaryAttribute (const juce::XmlElement& state);

    // Whether a value is a decimal number as the framework writes one ("0.5", "-18.0", "1e-05"),
    // finite and within a float's range.
    bool isFiniteNumber (const juce::String& text);
}
