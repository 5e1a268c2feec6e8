// The checks on saved-state text, each against one way in which the framework's XML reader or the
// parameter tree would go wrong on hostile text, using only the framework's string, character and
// value-tree types.
#include "StateTextGuard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

namespace
{
    // Our own state nests two levels deep. The framework's XML reader, the conversion to a value
    // tree and the element destructor all recurse once per level, so a hostile blob nesting
    // thousands of levels would overflow the host's stack.
    constexpr int maxStateNesting = 64;

    bool referencesAreWellFormed (const char* text, size_t length);
    bool isWellFormedReference (std::string_view rest);

    bool isXmlSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // Walks the text as well-formed XML of the shape that the framework's writer produces, and
    // refuses anything else: whitespace, comments and processing instructions (the declaration
    // among them) before the root element; elements whose names and attributes are the reader's
    // own identifiers, with quoted values; within them text, comments, CDATA sections and
    // elements, each closed by its own end tag. On such text the reader recurses exactly as deep
    // as the elements nest here. A scan that only followed the reader's view of other text would
    // have to agree with it on every quirk (a DOCTYPE ends at its first '>' even inside quotes;
    // a quote that no attribute name precedes opens nothing), and hostile text hides its depth
    // exactly where such a scan and the reader disagree. The reader stops at the end of the root
    // element, and so does the walk.
    class WellFormedWalk
    {
    public:
        explicit WellFormedWalk (std::string_view text) : rest (text.substr (0, text.find ('\0'))) {}

        bool nestsWithin (int maxDepth);

    private:
        bool skipProlog();
        bool readContentItem (int maxDepth);
        bool readStartTag (int maxDepth);
        bool readAttribute();
        bool readEndTag();
        bool skipText();
        bool skipPast (std::string_view close);
        std::string_view readName();
        void skipWhitespace();
        bool take (std::string_view expected);

        std::string_view rest;
        std::vector<std::string_view> openElements;
    };
}

namespace stateText
{
    // The reader also steps over a multi-byte sequence by its lead byte alone, so a stray lead byte
    // near the end of the text walks it past the end of its buffer: the text must be valid UTF-8.
    bool isSafeToParse (const void* data, int sizeInBytes)
    {
        constexpr int headerSize = 8;
        if (sizeInBytes <= headerSize)
            return true;

        const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto textLength = juce::jlimit (0, sizeInBytes - headerSize, declaredLength);
        const auto* text = static_cast<const char*> (data) + headerSize;
        return isValidUtf8 (text, (size_t) textLength)
            && referencesAreWellFormed (text, (size_t) textLength)
            && WellFormedWalk ({ text, (size_t) textLength }).nestsWithin (maxStateNesting);
    }

    // The text ends at its first zero byte, as it does for the framework's reader. (The
    // framework's own check has changed between its versions and lets malformed continuation
    // bytes through, so the rule is written here once.)
    bool isValidUtf8 (const void* data, size_t length)
    {
        const auto* text = static_cast<const unsigned char*> (data);
        size_t i = 0;
        while (i < length && text[i] != 0)
        {
            const unsigned int lead = text[i];
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra;
            std::uint32_t codePoint, smallest;
            if ((lead & 0xe0) == 0xc0)
            {
                extra = 1;
                codePoint = lead & 0x1f;
                smallest = 0x80;
            }
            else if ((lead & 0xf0) == 0xe0)
            {
                extra = 2;
                codePoint = lead & 0x0f;
                smallest = 0x800;
            }
            else if ((lead & 0xf8) == 0xf0)
            {
                extra = 3;
                codePoint = lead & 0x07;
                smallest = 0x10000;
            }
            else
                return false;

            if (length - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const unsigned int next = text[i + k];
                if ((next & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (next & 0x3f);
            }

            const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
            if (codePoint < smallest || codePoint > 0x10ffff || surrogate)
                return false;
            i += extra + 1;
        }
        return true;
    }

    // XML forbids an element to repeat an attribute, but the framework's reader accepts it; the
    // value tree then uses the first copy while the next save writes the last, and a check of the
    // first copy would let a second "nan" through. The tree's depth is already bounded.
    bool repeatsAnAttribute (const juce::ValueTree& state)
    {
        std::set<juce::Identifier> names;
        for (int i = 0; i < state.getNumProperties(); ++i)
            if (!names.insert (state.getPropertyName (i)).second)
                return true;

        for (const auto& child : state)
            if (repeatsAnAttribute (child))
                return true;

        return false;
    }

    bool holdsBinaryAttribute (const juce::XmlElement& state)
    {
        for (int i = 0; i < state.getNumAttributes(); ++i)
            if (state.getAttributeName (i).startsWith ("base64:"))
                return true;

        for (const auto* child : state.getChildIterator())
            if (holdsBinaryAttribute (*child))
                return true;

        return false;
    }

    bool isFiniteNumber (const juce::String& text)
    {
        const auto s = text.trim();
        auto p = s.getCharPointer();
        bool anyDigit = false;

        auto skipDigits = [&p, &anyDigit] {
            while (juce::CharacterFunctions::isDigit (*p))
            {
                ++p;
                anyDigit = true;
            }
        };

        if (*p == '+' || *p == '-') ++p;
        skipDigits();
        if (*p == '.')
        {
            ++p;
            skipDigits();
        }
        if (!anyDigit)
            return false;

        // The framework's number reader overflows an int on a long exponent; a float needs three
        // digits at most.
        if (*p == 'e' || *p == 'E')
        {
            constexpr int maxExponentDigits = 3;
            int exponentDigits = 0;
            ++p;
            if (*p == '+' || *p == '-') ++p;
            while (juce::CharacterFunctions::isDigit (*p))
            {
                ++p;
                ++exponentDigits;
            }
            if (exponentDigits == 0 || exponentDigits > maxExponentDigits)
                return false;
        }

        const auto value = s.getDoubleValue();
        return p.isEmpty() && std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
    }
}

namespace
{
    // The reader steps one character past a broken character number, which at the end of the
    // text is past the end of its buffer. Our own writer writes only well-formed references.
    bool referencesAreWellFormed (const char* text, size_t length)
    {
        const auto* end = text + length;
        for (const auto* p = std::find (text, end, '&'); p != end; p = std::find (p + 1, end, '&'))
            if (!isWellFormedReference (std::string_view (p + 1, (size_t) (end - p - 1))))
                return false;

        return true;
    }

    // After a '&': one of the five named references that XML defines, or a character number
    // from 1 to 0x10FFFF, closed by ';'.
    bool isWellFormedReference (std::string_view rest)
    {
        for (const std::string_view name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (rest.substr (0, name.size()) == name)
                return true;

        if (rest.empty() || rest[0] != '#')
            return false;

        const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
        constexpr size_t maxDigits = 7;
        constexpr long highestCharacter = 0x10ffff;
        long code = 0;
        size_t i = hex ? 2 : 1;

        for (; i < rest.size() && i < maxDigits + 2; ++i)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) rest[i])
                                  : (rest[i] >= '0' && rest[i] <= '9' ? rest[i] - '0' : -1);
            if (digit < 0)
                break;
            code = code * (hex ? 16 : 10) + digit;
        }

        const bool anyDigit = i > (hex ? 2u : 1u);
        return anyDigit && i < rest.size() && rest[i] == ';' && code >= 1 && code <= highestCharacter;
    }

    bool WellFormedWalk::nestsWithin (int maxDepth)
    {
        if (!skipProlog())
            return false;

        do
        {
            if (!readContentItem (maxDepth))
                return false;
        } while (!openElements.empty());

        return true;
    }

    // What the reader skips before the root element: whitespace, comments and processing
    // instructions. A DOCTYPE is none of these; our writer never writes one.
    bool WellFormedWalk::skipProlog()
    {
        for (;;)
        {
            skipWhitespace();
            if (take ("<?"))
            {
                if (!skipPast ("?>"))
                    return false;
            }
            else if (take ("<!--"))
            {
                if (!skipPast ("-->"))
                    return false;
            }
            else
                return true;
        }
    }

    // One item at the current level; before the root element only the root itself. A processing
    // instruction inside an element is refused: the reader loops forever on one that text follows.
    bool WellFormedWalk::readContentItem (int maxDepth)
    {
        const bool insideRoot = !openElements.empty();
        if (take ("</"))
            return insideRoot && readEndTag();
        if (take ("<!--"))
            return insideRoot && skipPast ("-->");
        if (take ("<![CDATA["))
            return insideRoot && skipPast ("]]>");
        if (take ("<"))
            return readStartTag (maxDepth);
        return insideRoot && skipText();
    }

    bool WellFormedWalk::readStartTag (int maxDepth)
    {
        const auto name = readName();
        if (name.empty())
            return false;

        for (;;)
        {
            const bool separated = !rest.empty() && isXmlSpace (rest.front());
            skipWhitespace();
            if (take ("/>"))
                return true;
            if (take (">"))
            {
                if ((int) openElements.size() == maxDepth)
                    return false;
                openElements.push_back (name);
                return true;
            }
            if (!separated || !readAttribute())
                return false;
        }
    }

    bool WellFormedWalk::readAttribute()
    {
        if (readName().empty())
            return false;

        skipWhitespace();
        if (!take ("="))
            return false;

        skipWhitespace();
        if (rest.empty() || (rest.front() != '"' && rest.front() != '\''))
            return false;

        const char quote[] = { rest.front(), 0 };
        rest.remove_prefix (1);
        return skipPast (quote);
    }

    bool WellFormedWalk::readEndTag()
    {
        if (readName() != openElements.back())
            return false;

        skipWhitespace();
        openElements.pop_back();
        return take (">");
    }

    bool WellFormedWalk::skipText()
    {
        const auto nextMarkup = rest.find ('<');
        if (nextMarkup == std::string_view::npos)
            return false;

        rest.remove_prefix (nextMarkup);
        return true;
    }

    bool WellFormedWalk::skipPast (std::string_view close)
    {
        const auto found = rest.find (close);
        if (found == std::string_view::npos)
            return false;

        rest.remove_prefix (found + close.size());
        return true;
    }

    // The reader's identifier characters, as far as they are ASCII; a name with any other
    // character is refused.
    std::string_view WellFormedWalk::readName()
    {
        const auto isNameChar = [] (char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        };

        size_t length = 0;
        while (length < rest.size() && isNameChar (rest[length]))
            ++length;

        const auto name = rest.substr (0, length);
        rest.remove_prefix (length);
        return name;
    }

    void WellFormedWalk::skipWhitespace()
    {
        while (!rest.empty() && isXmlSpace (rest.front()))
            rest.remove_prefix (1);
    }

    bool WellFormedWalk::take (std::string_view expected)
    {
        if (rest.substr (0, expected.size()) != expected)
            return false;

        rest.remove_prefix (expected.size());
        return true;
    }
}
