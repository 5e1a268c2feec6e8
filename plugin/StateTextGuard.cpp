// The checks on saved-state text, each against one way in which the framework's XML reader or the
// parameter tree would go wrong on hostile text, using only the framework's string, character and
// value-tree types.
#include "StateTextGuard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

namespace
{
    // Our own state nests two levels deep. The framework's XML reader, the conversion to a value
    // tree and the element destructor all recurse once per level, so a hostile blob nesting
    // thousands of levels would overflow the host's stack. This bound is checked first, by a
    // linear scan that follows the reader's view of comments, processing instructions, CDATA and
    // quoted attribute values, and that errs on the side of counting too deep.
    constexpr int maxStateNesting = 64;

    bool hasInstructionAfterFirstElement (const char* text, size_t length);
    bool referencesAreWellFormed (const char* text, size_t length);
    bool isWellFormedReference (std::string_view rest);

    class NestingScanner
    {
    public:
        NestingScanner (const char* text, size_t length) : pos (text), end (text + length) {}

        bool staysWithin (int maxDepth);

    private:
        bool startsWith (const char* s) const;
        bool skipPast (const char* open, const char* close);
        void skipPastChar (char c);
        bool scanTagEndsSelfClosed();

        const char* pos;
        const char* const end;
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
            && !hasInstructionAfterFirstElement (text, (size_t) textLength)
            && referencesAreWellFormed (text, (size_t) textLength)
            && NestingScanner (text, (size_t) textLength).staysWithin (maxStateNesting);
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
    // Inside an element, the framework's reader loops forever on a processing instruction that
    // text follows, and it can meet one that a tag's quotes seem to hide. Our own text holds no
    // "<?" after the declaration (the writer escapes every '<' in values), so text holding one
    // after the first element begins is refused, wherever it stands.
    bool hasInstructionAfterFirstElement (const char* text, size_t length)
    {
        const auto* end = text + length;
        const char instruction[] = { '<', '?' };

        for (const auto* p = text; p + 1 < end; ++p)
            if (p[0] == '<' && p[1] != '?' && p[1] != '!')
                return std::search (p, end, std::begin (instruction), std::end (instruction)) != end;

        return false;
    }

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

    bool NestingScanner::staysWithin (int maxDepth)
    {
        int depth = 0;

        while (pos < end)
        {
            if (*pos != '<')
            {
                ++pos;
                continue;
            }

            if (skipPast ("<!--", "-->") || skipPast ("<![CDATA[", "]]>") || skipPast ("<?", "?>"))
                continue;

            if (startsWith ("</"))
            {
                depth = std::max (0, depth - 1);
                skipPastChar ('>');
                continue;
            }

            if (++depth > maxDepth)
                return false;

            ++pos;
            if (scanTagEndsSelfClosed())
                --depth;
        }

        return true;
    }

    bool NestingScanner::startsWith (const char* s) const
    {
        const auto n = std::strlen (s);
        return (size_t) (end - pos) >= n && std::memcmp (pos, s, n) == 0;
    }

    bool NestingScanner::skipPast (const char* open, const char* close)
    {
        if (!startsWith (open))
            return false;

        const auto closeLength = std::strlen (close);
        pos += std::strlen (open);

        while (pos < end && !startsWith (close))
            ++pos;

        pos = std::min (end, pos + closeLength);
        return true;
    }

    void NestingScanner::skipPastChar (char c)
    {
        while (pos < end && *pos != c)
            ++pos;
        pos = std::min (end, pos + 1);
    }

    // Walks the rest of a start tag. Quotes open a value only after '=', as the reader sees
    // them; a '<' inside a tag hands back to the main loop, leaving this element counted open.
    bool NestingScanner::scanTagEndsSelfClosed()
    {
        char lastSignificant = 0;

        while (pos < end)
        {
            const char c = *pos;

            if (c == '<')
                return false;

            ++pos;

            if (c == '>')
                return lastSignificant == '/';

            if ((c == '"' || c == '\'') && lastSignificant == '=')
            {
                skipPastChar (c);
                lastSignificant = c;
                continue;
            }

            if (!juce::CharacterFunctions::isWhitespace (c))
                lastSignificant = c;
        }

        return false;
    }
}
