// The reader of the earlier build's saved state: the framework's base64 form, its binary envelope
// around XML text, and the parameter tree in that text. Standard C++ only.
#include "EarlierState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lv2plugin
{
    namespace
    {
        // Far above the earlier build's states (about 500 bytes), far below anything that could hurt.
        constexpr std::size_t largestBlob = 1u << 16;
        // The first four bytes, read little-endian, must equal this value; a blob starting with
        // anything else is not the XML envelope.
        constexpr std::uint32_t xmlBlobMagic = 0x21324356;
        // Four bytes of magic number and then four bytes of text length come before the XML text.
        constexpr std::size_t envelopeSize = 8;

        // The framework's own alphabet: six bits a character, the lowest bits of the blob first. A
        // character between '+' and 'z' that is not in it stands for six zero bits, as the
        // framework's decoder has it; any other character is skipped.
        constexpr std::string_view base64Alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        // Only characters in this range are looked up in the alphabet; all others are dropped
        // without using any bits.
        constexpr char firstCoded = '+', lastCoded = 'z';

        // The text is a decimal byte count, a dot, then the coded characters. For example, "1.B"
        // gives one byte: 'B' is at index 2, so only its bit 1 is set, and the blob is {0x02}. In
        // "1.BB", the second 'B' sets blob bit 7, giving {0x82}.
        std::optional<std::vector<unsigned char>> decodeBase64 (std::string_view text)
        {
            // A text with no dot is not a state.
            const auto dot = text.find ('.');
            if (dot == std::string_view::npos)
                return std::nullopt;

            std::size_t size = 0;
            // The count must take up everything before the dot. An empty count, any non-digit, a
            // count too large for size_t, or a count above largestBlob rejects the text. A count
            // of 0 gives an empty blob, which the envelope check then rejects.
            const auto counted = std::from_chars (text.data(), text.data() + dot, size);
            if (dot == 0 || counted.ptr != text.data() + dot || counted.ec != std::errc() || size > largestBlob)
                return std::nullopt;

            // The bytes start at zero, so only set bits are written, and bytes that no character
            // reaches stay zero.
            std::vector<unsigned char> blob (size, 0);
            // Each coded character moves this counter on by six, even one that adds only zero
            // bits, so every character's bits come right after the previous character's.
            std::size_t bit = 0;
            for (const char c : text.substr (dot + 1))
            {
                // A NUL ends the coded text, even if the view goes on past it.
                if (c == '\0')
                    break;
                if (c < firstCoded || c > lastCoded)
                    continue;
                const auto found = base64Alphabet.find (c);
                // A character in range but not in the alphabet, such as '[' or ':', still uses six
                // bit positions, all of them zero.
                const auto sixBits = found == std::string_view::npos ? 0u : (unsigned) found;
                // Bit b of the n-th character lands at blob bit 6n + b. Bits past the declared
                // size are dropped, so extra characters never grow the blob.
                for (unsigned b = 0; b < 6; ++b, ++bit)
                    if ((sixBits >> b & 1u) != 0 && bit / 8 < size)
                        blob[bit / 8] = (unsigned char) (blob[bit / 8] | 1u << (bit % 8));
            }
            return blob;
        }

        // The caller must make sure that offset + 3 is inside the blob; xmlInEnvelope does this
        // with its size check before it reads offsets 0 and 4.
        std::uint32_t littleEndianAt (const std::vector<unsigned char>& blob, std::size_t offset)
        {
            return (std::uint32_t) blob[offset] | (std::uint32_t) blob[offset + 1] << 8
                 | (std::uint32_t) blob[offset + 2] << 16 | (std::uint32_t) blob[offset + 3] << 24;
        }

        // The XML text inside the processor's envelope: a magic number and the text's length.
        std::optional<std::string> xmlInEnvelope (const std::vector<unsigned char>& blob)
        {
            // The blob must be longer than the eight header bytes, so both header reads stay in
            // bounds and an envelope with no text is rejected.
            if (blob.size() <= envelopeSize || littleEndianAt (blob, 0) != xmlBlobMagic)
                return std::nullopt;
            // Read as signed, a length with its top bit set is negative and is rejected, just like
            // a length of zero.
            const auto length = (std::int32_t) littleEndianAt (blob, 4);
            if (length <= 0)
                return std::nullopt;

            const auto begin = blob.begin() + (std::ptrdiff_t) envelopeSize;
            // A length past the end of the blob is cut to the bytes that are there. For example, a
            // 20-byte blob that claims 100 yields at most 12 characters.
            const auto end = begin + (std::ptrdiff_t) std::min (blob.size() - envelopeSize, (std::size_t) length);
            // The text ends at the first zero byte in that span.
            return std::string (begin, std::find (begin, end, 0));
        }

        // Walks the parameter tree's text as the processor writes it.
        class TreeReader
        {
        public:
            // rest is a view into the caller's string, which must stay alive until read returns.
            explicit TreeReader (std::string_view xml) : rest (xml) {}

            std::optional<EarlierValues> read()
            {
                EarlierValues values;
                // Any character whose value is not positive rejects the state; where char is
                // signed, this covers every byte above 127.
                if (!std::all_of (rest.begin(), rest.end(), [] (char c) { return c > 0; }))
                    return std::nullopt;

                // The XML declaration is optional.
                skipDeclaration();
                if (!take ("<PARAMETERS"))
                    return std::nullopt;
                // An empty self-closed tree leaves every entry empty, so every parameter keeps its
                // value.
                if (take ("/>"))
                    return values;
                if (!take (">"))
                    return std::nullopt;

                // Each pass must take up one PARAM element or fail, so text that runs out before
                // the closing tag ends the loop with a rejection.
                while (!take ("</PARAMETERS>"))
                    if (!readParameter (values))
                        return std::nullopt;
                return values;
            }

        private:
            // Views into the XML text; an attribute that never appears stays empty.
            struct Attributes
            {
                std::optional<std::string_view> id, value;
            };

            void skipSpaces()
            {
                while (!rest.empty() && std::strchr (" \t\r\n", rest.front()) != nullptr)
                    rest.remove_prefix (1);
            }

            // Whitespace before the literal is used up even when the match fails; every caller
            // skips whitespace first anyway.
            bool take (std::string_view literal)
            {
                skipSpaces();
                if (rest.substr (0, literal.size()) != literal)
                    return false;
                rest.remove_prefix (literal.size());
                return true;
            }

            // A declaration without "?>" uses up the rest of the text, so the "<PARAMETERS" check
            // that follows fails.
            void skipDeclaration()
            {
                if (!take ("<?xml"))
                    return;
                const auto end = rest.find ("?>");
                rest.remove_prefix (end == std::string_view::npos ? rest.size() : end + 2);
            }

            // One <PARAM id="..." value="..."/>; the first mention of a parameter counts, as in the
            // processor's parameter tree.
            bool readParameter (EarlierValues& values)
            {
                // "<PARAM" must be followed by whitespace, so "<PARAM/>" and "<PARAMS" both reject
                // the state.
                if (!take ("<PARAM") || rest.empty() || std::strchr (" \t\r\n", rest.front()) == nullptr)
                    return false;
                Attributes attributes;
                while (!take ("/>"))
                    if (!readAttribute (attributes))
                        return false;

                // parameterIndexOf takes a C string, so the id is copied. An element with an
                // unknown id or no id gets -1: it is skipped, but it still counts as read.
                const auto index = attributes.id ? engine::parameterIndexOf (std::string (*attributes.id).c_str()) : -1;
                if (index >= 0 && !values[(size_t) index])
                    values[(size_t) index] = valueFor (engine::parameterTable[(size_t) index], attributes.value);
                return true;
            }

            // The name is everything before the first '='. The quote must come straight after the
            // '=', so a space after the '=' rejects the state.
            bool readAttribute (Attributes& attributes)
            {
                skipSpaces();
                const auto equals = rest.find ('=');
                if (equals == std::string_view::npos || equals == 0 || equals + 1 >= rest.size())
                    return false;
                const auto name = rest.substr (0, equals);
                const char quote = rest[equals + 1];
                const auto close = rest.find (quote, equals + 2);
                if ((quote != '"' && quote != '\'') || close == std::string_view::npos)
                    return false;
                const auto text = rest.substr (equals + 2, close - equals - 2);
                // Rejecting '<' and '&' means a value never needs unescaping; an entity or a
                // character reference rejects the whole state.
                if (text.find_first_of ("<&") != std::string_view::npos)
                    return false;
                rest.remove_prefix (close + 1);

                // Attributes other than id and value are accepted and ignored.
                if (name != "id" && name != "value")
                    return true;
                auto& slot = name == "id" ? attributes.id : attributes.value;
                if (slot) // a repeated attribute: the processor ignores such a state
                    return false;
                slot = text;
                return true;
            }

            // A missing value, text that is not a whole number (for example "0.5 " or "+1"), "inf"
            // or "nan" all give the default. Any other value is clamped in double and then rounded
            // to float; for example, with a maximum of 10, "12.5" gives 10.
            static float valueFor (const engine::ParameterInfo& p, std::optional<std::string_view> text)
            {
                double value = 0.0;
                if (!text)
                    return p.defaultValue;
                const auto parsed = std::from_chars (text->data(), text->data() + text->size(), value);
                if (parsed.ec != std::errc() || parsed.ptr != text->data() + text->size() || !std::isfinite (value))
                    return p.defaultValue;
                return (float) std::min<double> (p.maximum, std::max<double> (p.minimum, value));
            }

            // Parsing moves forward by dropping the part of this view that has been read.
            std::string_view rest;
        };
    }

    // Decoding, unwrapping and tree reading run in that order; a failure at any stage gives
    // nothing.
    std::optional<EarlierValues> readEarlierState (std::string_view storedText)
    {
        const auto blob = decodeBase64 (storedText);
        if (!blob)
            return std::nullopt;
        const auto xml = xmlInEnvelope (*blob);
        if (!xml)
            return std::nullopt;
        return TreeReader (*xml).read();
    }
}
