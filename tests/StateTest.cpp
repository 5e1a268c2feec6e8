#include "ProcessorSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace processor_support;

namespace
{
    const juce::String xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    juce::MemoryBlock paramsBlob (const juce::String& children)
    {
        return envelope (xmlDeclaration + "<PARAMETERS>" + children + "</PARAMETERS>");
    }

    // Every parameter away from its default.
    const Settings nonDefaults {
        { ParamID::hpRes, 0.3f }, { ParamID::lpRes, 0.8f }, { ParamID::motion, -0.45f }, { ParamID::drive, 0.66f }, { ParamID::wide, 0.25f }, { ParamID::hpFreq, 150.0f }, { ParamID::lpFreq, 900.0f }, { ParamID::time, 0.5f }, { ParamID::gain, -6.5f }, { ParamID::mix, 0.4f }, { ParamID::type, engine::plaitsShape }, { ParamID::resonator, engine::targetDrive }
    };

    void setNonDefaults (Processor& p)
    {
        setAll (p, nonDefaults);
    }

    juce::String xmlTextOf (const juce::MemoryBlock& blob)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + stateHeaderSize,
                                       (int) (blob.getSize() - stateHeaderSize - 1));
    }

    size_t indexOf (const char* id)
    {
        return (size_t) (std::find (allParameterIDs.begin(), allParameterIDs.end(), id) - allParameterIDs.begin());
    }

    struct Blob
    {
        std::string what;
        juce::MemoryBlock data;
    };

    // Blobs whose envelope or text the loader cannot use: too short, another magic, no text, text
    // that is not XML or has another root.
    std::vector<Blob> unusableEnvelopesAndTexts()
    {
        Processor source;
        setNonDefaults (source);
        const auto good = savedState (source);

        auto withFirstByte = [&good] (uint8_t value) {
            auto b = good;
            static_cast<uint8_t*> (b.getData())[0] = value;
            return b;
        };
        auto withLength = [&good] (int32_t length) {
            auto b = good;
            std::memcpy (static_cast<char*> (b.getData()) + 4, &length, 4);
            return b;
        };

        std::mt19937 rng (1234);
        juce::MemoryBlock randomBytes (4096);
        for (size_t i = 0; i < randomBytes.getSize(); ++i)
            static_cast<uint8_t*> (randomBytes.getData())[i] = (uint8_t) rng();

        return {
            { "empty", juce::MemoryBlock() },
            { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
            { "first byte changed", withFirstByte (0x57) },
            { "length zero", withLength (0) },
            { "length negative", withLength (-5) },
            { "not XML", envelope ("this is not xml at all") },
            { "other root", envelope (xmlDeclaration + "<OTHER><PARAM id=\"drive\" value=\"0.9\"/></OTHER>") },
            { "random bytes", randomBytes },
        };
    }

    // The reader accepts a repeated attribute; the value tree used the first copy, the value
    // check looked at the first only, and a save wrote the last. "nan" got through that way.
    std::vector<Blob> repeatedAttributes()
    {
        std::vector<Blob> blobs;
        for (const auto* child : { "<PARAM id=\"lp_freq\" value=\"nan\" value=\"nan\"/>",
                                   "<PARAM id=\"lp_freq\" value=\"nan\" value=\"440\"/>",
                                   "<PARAM id=\"lp_freq\" value=\"440\" value=\"inf\"/>",
                                   "<PARAM id=\"unknown\" id=\"lp_freq\" value=\"440\"/>",
                                   "<PARAM id=\"drive\" value=\"0.5\"><x a=\"1\" a=\"2\"/></PARAM>" })
            blobs.push_back ({ child, paramsBlob (child) });
        return blobs;
    }

    // Nesting far deeper than any state needs, some of it hidden from a naive depth count, and
    // texts on which the framework's reader looped forever.
    std::vector<Blob> hostileStructures()
    {
        auto nested = [] (int levels) {
            return paramsBlob (juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels));
        };
        auto unclosedNesting = [] (int levels) {
            return envelope ("<PARAMETERS>" + juce::String::repeatedString ("<a x='1'>", levels));
        };
        // Comments holding closing tags must not hide real nesting from the depth check.
        auto nestedInsideCommentsTrick = [] (int levels) {
            return envelope ("<PARAMETERS>" + juce::String::repeatedString ("<a><!-- </a></a> -->", levels)
                             + juce::String::repeatedString ("</a>", levels) + "</PARAMETERS>");
        };
        auto quotedClosersTrick = [] (int levels) {
            return envelope ("<PARAMETERS>" + juce::String::repeatedString ("<a v=\"/></a>\">", levels)
                             + juce::String::repeatedString ("</a>", levels) + "</PARAMETERS>");
        };
        // Places where the reader parses markup that a scan of the text would take for a quoted
        // value or a CDATA section: a DOCTYPE ends at its first '>', even inside quotes; a quote
        // after an '=' that no attribute name precedes opens nothing; and a '<' read where the
        // reader expects an attribute's '=' is consumed, so the CDATA after it is not one.
        const auto deepNesting = juce::String::repeatedString ("<a>", 50000);
        const auto nestingInDoctypeQuotes = envelope ("<!DOCTYPE x='>" + deepNesting + "'>");
        const auto nestingAfterBareQuote = paramsBlob ("<a =\"" + deepNesting + "\">");
        const auto nestingInCdataAfterName = paramsBlob ("<a b<![CDATA[" + deepNesting + "]]>");

        return {
            { "1,000 levels", nested (1000) },
            { "100,000 levels", nested (100000) },
            { "100,000 unclosed levels", unclosedNesting (100000) },
            { "nesting hidden behind comments", nestedInsideCommentsTrick (50000) },
            { "nesting hidden behind quoted closers", quotedClosersTrick (50000) },
            { "nesting hidden in a DOCTYPE's quotes", nestingInDoctypeQuotes },
            { "nesting hidden behind a quote that opens no value", nestingAfterBareQuote },
            { "nesting hidden in a CDATA section that is not one", nestingInCdataAfterName },
            { "one level deeper than the bound", paramsBlob (juce::String::repeatedString ("<a>", 64) + juce::String::repeatedString ("</a>", 64)) },
            { "processing instruction followed by text", paramsBlob ("<?pi?>text<PARAM id=\"drive\" value=\"0.5\"/>") },
            { "text, processing instruction, text", paramsBlob ("a<?pi <e>?>b") },
            { "processing instruction in a broken tag's quotes", paramsBlob ("<PARAM! id=\"x<?pi v=\"1\"?> t>") },
        };
    }

    // The framework's reader steps over a multi-byte sequence by its lead byte alone: a stray lead
    // byte at the end of the text took it past the end of its buffer (seen under AddressSanitizer;
    // the paddings put the end at every offset of the buffer's 4-byte rounding).
    std::vector<Blob> strayLeadBytesAtTheEnd()
    {
        std::vector<Blob> blobs;
        for (const auto* text : { "<PARAM id=\"drive\" value=\"0.5\"/>", "<PARAM id=\"drive\" value=\"" })
            for (int padding = 0; padding < 4; ++padding)
                for (const auto leadByte : { (juce::uint8) 0xc3, (juce::uint8) 0xe2, (juce::uint8) 0xf0, (juce::uint8) 0xff })
                {
                    juce::MemoryOutputStream xml;
                    xml << xmlDeclaration << "<PARAMETERS>" << text << juce::String::repeatedString (" ", padding);
                    xml.writeByte ((char) leadByte);
                    blobs.push_back ({ std::string (text) + " padding " + std::to_string (padding) + " byte "
                                           + std::to_string (leadByte),
                                       envelope (xml.getMemoryBlock()) });
                }
        return blobs;
    }

    // Malformed sequences in the middle of otherwise good text, which the framework's own check
    // lets through: a lead byte followed by lead bytes, a continuation byte on its own, an
    // overlong '/', a surrogate, a code point above U+10FFFF.
    std::vector<Blob> malformedUtf8InGoodText()
    {
        std::vector<Blob> blobs;
        for (const auto* bytes : { "\xe6\xe6\xe6", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80" })
        {
            juce::MemoryOutputStream xml;
            xml << xmlDeclaration << "<PARAMETERS><PARAM id=\"drive\" value=\"0.5\" note=\"";
            xml.write (bytes, std::strlen (bytes));
            xml << "\"/></PARAMETERS>";
            blobs.push_back ({ juce::String::toHexString (bytes, (int) std::strlen (bytes)).toStdString(),
                               envelope (xml.getMemoryBlock()) });
        }
        return blobs;
    }

    // The framework's reader stepped one character past a broken character number: at the end of
    // the text, past the end of its buffer (seen under AddressSanitizer; the paddings put the end
    // at every offset of the buffer's 4-byte rounding). Inside an attribute they are refused too.
    std::vector<Blob> brokenCharacterReferences()
    {
        std::vector<Blob> blobs;
        for (const auto* end : { "&#x3", "&#12", "&#x", "&#", "&am", "<PARAM id=\"drive\" value=\"&#x3" })
            for (int padding = 0; padding < 4; ++padding)
                blobs.push_back ({ std::string (end) + " padding " + std::to_string (padding),
                                   envelope (xmlDeclaration + "<PARAMETERS>" + juce::String::repeatedString (" ", padding) + end) });

        for (const auto* reference : { "&#0;", "&#x110000;", "&unknown;", "&#xZ;" })
            blobs.push_back ({ reference, paramsBlob (juce::String ("<PARAM id=\"drive\" value=\"0.5\" note=\"") + reference + "\"/>") });
        return blobs;
    }

    // Attributes that the value tree decodes as binary data, each declaring its size: a negative
    // one (as fuzz/StateTextGuardFuzzer.cpp found) asked the framework for more memory than there
    // is and threw out of the load; so would a huge one.
    std::vector<Blob> binaryAttributes()
    {
        std::vector<Blob> blobs;
        for (const auto* value : { "-6.5", "99999999999.A", "2000000000.A", "4.AAAAAA" })
            blobs.push_back ({ value, paramsBlob (juce::String ("<PARAM id=\"gain\" base64:value=\"") + value + "\"/>") });
        return blobs;
    }
}

TEST (State, RoundTripRestoresAllTwelveValuesAndDefaultsStayDefaults)
{
    Processor fresh, restoredFresh;
    loadState (restoredFresh, savedState (fresh));
    EXPECT_EQ (plainValues (restoredFresh), plainValues (fresh));

    Processor changed, restored;
    setNonDefaults (changed);
    loadState (restored, savedState (changed));
    EXPECT_EQ (plainValues (restored), plainValues (changed));

    // Holds for all twelve only if every one of them was away from its default.
    for (size_t i = 0; i < allParameterIDs.size(); ++i)
        EXPECT_NE (plainValues (changed)[i], plainValues (fresh)[i]) << allParameterIDs[i];
}

TEST (State, BlobLayoutIsMagicLengthSingleLineXmlAndTrailingZero)
{
    Processor p;
    const auto blob = savedState (p);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    EXPECT_TRUE (text.startsWith (xmlDeclaration + "<PARAMETERS>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    // A fresh instance lists its parameters in ascending ID order, each with id then value.
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
                     "<PARAM id=\"drive\" value=\"0.0\"/><PARAM id=\"gain\" value=\"0.0\"/>"
                     "<PARAM id=\"hp_freq\" value=\"0.0\"/><PARAM id=\"hp_res\" value=\"0.0\"/>"
                     "<PARAM id=\"lp_freq\" value=\"22000.0\"/><PARAM id=\"lp_res\" value=\"0.0\"/>"
                     "<PARAM id=\"mix\" value=\"1.0\"/><PARAM id=\"motion\" value=\"0.0\"/>"
                     "<PARAM id=\"resonator\" value=\"0.0\"/><PARAM id=\"time\" value=\"0.0\"/>"
                     "<PARAM id=\"type\" value=\"0.0\"/><PARAM id=\"wide\" value=\"0.0\"/></PARAMETERS>");
}

TEST (State, SavingTwiceGivesIdenticalBlobsAndOverwritesTheDestination)
{
    Processor p;
    setNonDefaults (p);
    const auto first = savedState (p);
    juce::MemoryBlock second;
    second.setSize (100000, true);
    p.getStateInformation (second);
    EXPECT_EQ (first, second);
}

TEST (State, BlobsThatCannotBeUsedChangeNothing)
{
    Processor reference;
    setNonDefaults (reference);
    const auto valuesBefore = plainValues (reference);

    for (const auto& blobs : { unusableEnvelopesAndTexts(), repeatedAttributes(), hostileStructures(),
                               strayLeadBytesAtTheEnd(), malformedUtf8InGoodText(), brokenCharacterReferences(),
                               binaryAttributes() })
        for (const auto& blob : blobs)
        {
            Processor p;
            setNonDefaults (p);
            const auto before = savedState (p);
            loadState (p, blob.data);
            EXPECT_EQ (plainValues (p), valuesBefore) << blob.what;
            EXPECT_EQ (savedState (p), before) << blob.what;
        }

    Processor p;
    setNonDefaults (p);
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (plainValues (p), valuesBefore);
}

TEST (State, LengthBeyondTheDataIsReadOnlyToTheEnd)
{
    Processor source;
    setNonDefaults (source);
    auto blob = savedState (source);
    const int32_t hugeLength = 1 << 30;
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &hugeLength, 4);

    Processor p;
    loadState (p, blob);
    EXPECT_EQ (plainValues (p), plainValues (source));
}

TEST (State, ABlobThatMentionsOneParameterChangesItAndKeepsTheOthers)
{
    const struct
    {
        const char* children;
        const char* id;
        float expected;
        const char* savedStart;
    } cases[] = {
        { "<PARAM id=\"drive\" value=\"0.25\"/>", ParamID::drive, 0.25f,
          "<PARAMETERS><PARAM id=\"drive\" value=\"0.25\"/><PARAM id=\"gain\" value=\"-6.5\"/>" },
        // A child without a value returns its parameter to the default.
        { "<PARAM id=\"type\"/>", ParamID::type, 0.0f, "<PARAMETERS><PARAM id=\"type\" value=\"0.0\"/><PARAM id=\"drive\"" },
    };

    for (const auto& c : cases)
    {
        Processor p;
        setNonDefaults (p);
        auto expected = plainValues (p);
        expected[indexOf (c.id)] = c.expected;

        loadState (p, paramsBlob (c.children));
        EXPECT_EQ (plainValues (p), expected) << c.children;

        // The kept parameters get their own children again, so the next save still holds all
        // twelve, the loaded child first.
        const auto text = xmlTextOf (savedState (p));
        EXPECT_TRUE (text.contains (c.savedStart)) << text;
        for (auto* id : allParameterIDs)
            EXPECT_TRUE (text.contains ("id=\"" + juce::String (id) + "\"")) << id;
    }
}

TEST (State, UnknownChildrenAreKeptAndSavedAgainAndOrderDoesNotMatter)
{
    Processor p;
    loadState (p, paramsBlob ("<PARAM id=\"mix\" value=\"0.5\"/><PARAM id=\"future_knob\" value=\"7\"/>"
                              "<PARAM id=\"type\" value=\"3.0\"/><PARAM id=\"hp_freq\" value=\"440.0\"/>"));
    EXPECT_EQ (plain (p, "mix"), 0.5f);
    EXPECT_EQ (plain (p, "type"), 3.0f);
    EXPECT_EQ (plain (p, "hp_freq"), 440.0f);
    EXPECT_TRUE (xmlTextOf (savedState (p)).contains ("<PARAM id=\"future_knob\" value=\"7\"/>"));
}

TEST (State, ValuesThatAreNotFiniteNumbersCountAsMissingAndWellFormedOnesAreKept)
{
    // Each case puts one text into "lp_freq" (default 22000) after the parameter was set to 900.
    const struct
    {
        const char* text;
        float expected;
    } cases[] = {
        { "nan", 22000.0f },
        { "NaN", 22000.0f },
        { "inf", 22000.0f },
        { "-inf", 22000.0f },
        { "1e400", 22000.0f },
        { "abc", 22000.0f },
        { "", 22000.0f },
        { "12abc", 22000.0f },
        { "1e39", 22000.0f },
        { "0x10", 22000.0f },
        { "440", 440.0f },
        { "440.5", 440.5f },
        { " 1000.0 ", 1000.0f },
        { "1.5e3", 1500.0f },
        { "-0", 200.0f },
        { "99999", 22000.0f },
        { "+300", 300.0f },
        { "1e4009999999999", 22000.0f },
        { "4.4e0002", 22000.0f },
        { "4.4e002", 440.0f },
    };

    for (const auto& c : cases)
    {
        Processor p;
        setPlain (p, "lp_freq", 900.0f);
        loadState (p, paramsBlob ("<PARAM id=\"lp_freq\" value=\"" + juce::String (c.text) + "\"/>"));
        const float value = plain (p, "lp_freq");
        EXPECT_TRUE (std::isfinite (value)) << c.text;
        EXPECT_EQ (value, c.expected) << "value text '" << c.text << "'";
        EXPECT_TRUE (std::isfinite (p.parameters.getParameter ("lp_freq")->getValue())) << c.text;
    }
}

// Blobs that load, one way or the other, though nothing in them is what a host would save.
TEST (State, OddButLoadableBlobsLeaveEveryParameterUsable)
{
    auto manyAttributes = [] (int count) {
        juce::MemoryOutputStream text;
        text << "<PARAMETERS><PARAM id=\"drive\"";
        for (int i = 0; i < count; ++i) text << " a" << i << "=\"1\"";
        text << "/></PARAMETERS>";
        return envelope (text.toString());
    };
    const Blob blobs[] = {
        { "many attributes", manyAttributes (20000) },
        { "huge attribute", paramsBlob ("<PARAM id=\"future\" value=\"" + juce::String::repeatedString ("9", 4'000'000) + "\"/>") },
    };

    for (const auto& blob : blobs)
    {
        Processor p;
        setNonDefaults (p);
        loadState (p, blob.data);

        for (auto* id : allParameterIDs)
        {
            const auto* param = p.parameters.getParameter (id);
            EXPECT_TRUE (std::isfinite (plain (p, id))) << blob.what << " " << id;
            EXPECT_GE (param->getValue(), 0.0f) << blob.what;
            EXPECT_LE (param->getValue(), 1.0f) << blob.what;
        }

        const auto out = processStereo (p, { 0.9f, -0.4f, 0.0f, 1.5f }, { -1.0f, 0.2f, 0.7f, 0.0f });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                EXPECT_TRUE (std::isfinite (out.getSample (ch, i)) && std::abs (out.getSample (ch, i)) <= 1.0f) << blob.what;
    }
}

TEST (State, WellFormedTextBeyondOurOwnFormatStillLoads)
{
    const struct
    {
        const char* what;
        std::string children;
        std::vector<std::pair<const char*, float>> expected;
    } cases[] = {
        // Deeper than our own format, well within the bound: the unknown subtree is simply carried.
        { "modest nesting and a comment", "<PARAM id=\"drive\" value=\"0.5\"><x><y><z/></y></x></PARAM>"
                                          "<!-- a comment --><PARAM id=\"mix\" value=\"0.25\"/>",
          { { ParamID::drive, 0.5f }, { ParamID::mix, 0.25f } } },
        { "character references", "<PARAM id=\"drive\" value=\"0.5\" note=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"/>", { { ParamID::drive, 0.5f } } },
        // Another writer's layout: spaces around '=', single quotes, line breaks, text, CDATA and
        // an element closed by an end tag.
        { "another writer's layout", "\n  <PARAM id = 'drive'\n         value=\"0.5\" />\n  text<![CDATA[<x>]]>"
                                     "<PARAM id=\"mix\" value=\"0.25\"></PARAM >\n",
          { { ParamID::drive, 0.5f }, { ParamID::mix, 0.25f } } },
        // As deep as the bound allows.
        { "64 levels", "<PARAM id=\"drive\" value=\"0.5\">" + juce::String::repeatedString ("<a>", 62).toStdString()
                           + juce::String::repeatedString ("</a>", 62).toStdString() + "</PARAM>",
          { { ParamID::drive, 0.5f } } },
        { "two-, three- and four-byte characters",
          "<PARAM id=\"drive\" value=\"0.5\" note=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b\"/>",
          { { ParamID::drive, 0.5f } } },
    };

    for (const auto& c : cases)
    {
        Processor p;
        loadState (p, paramsBlob (juce::String::fromUTF8 (c.children.c_str())));
        for (const auto& [id, value] : c.expected)
            EXPECT_EQ (plain (p, id), value) << c.what << " " << id;
    }
}
