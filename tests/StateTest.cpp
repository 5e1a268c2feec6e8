#include "ProcessorSupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <random>

using namespace processor_support;

namespace
{
    const char* const allIDs[] = { "hp_res", "lp_res", "motion", "drive", "wide", "hp_freq",
                                   "lp_freq", "time", "gain", "mix", "type", "resonator" };

    juce::MemoryBlock save (Processor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    void load (Processor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock paramsBlob (const juce::String& children)
    {
        return envelope ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>" + children + "</PARAMETERS>");
    }

    void setNonDefaults (Processor& p)
    {
        setAll (p, { { "hp_res", 0.3f }, { "lp_res", 0.8f }, { "motion", -0.45f }, { "drive", 0.66f },
                     { "wide", 0.25f }, { "hp_freq", 150.0f }, { "lp_freq", 900.0f }, { "time", 0.5f },
                     { "gain", -6.5f }, { "mix", 0.4f }, { "type", 5.0f }, { "resonator", 3.0f } });
    }

    std::vector<float> snapshot (Processor& p)
    {
        std::vector<float> values;
        for (auto* id : allIDs)
            values.push_back (plain (p, id));
        return values;
    }

    juce::String xmlTextOf (const juce::MemoryBlock& blob)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    }
}

TEST (State, RoundTripRestoresAllTwelveValuesAndDefaultsStayDefaults)
{
    Processor fresh, restoredFresh;
    load (restoredFresh, save (fresh));
    EXPECT_EQ (snapshot (restoredFresh), snapshot (fresh));

    Processor changed, restored;
    setNonDefaults (changed);
    load (restored, save (changed));
    EXPECT_EQ (snapshot (restored), snapshot (changed));
    EXPECT_EQ (plain (restored, "type"), 5.0f);
    EXPECT_EQ (plain (restored, "resonator"), 3.0f);
}

TEST (State, BlobLayoutIsMagicLengthSingleLineXmlAndTrailingZero)
{
    Processor p;
    const auto blob = save (p);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = xmlTextOf (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text;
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
    juce::MemoryBlock first = save (p);
    juce::MemoryBlock second;
    second.setSize (100000, true);
    p.getStateInformation (second);
    EXPECT_EQ (first, second);
}

TEST (State, UnusableBlobsAreIgnoredAndEveryParameterKeepsItsValue)
{
    Processor reference;
    setNonDefaults (reference);
    const auto good = save (reference);

    auto withByte = [&good] (size_t index, uint8_t value)
    {
        auto b = good;
        static_cast<uint8_t*> (b.getData())[index] = value;
        return b;
    };
    auto withLength = [&good] (int32_t length)
    {
        auto b = good;
        juce::ByteOrder::littleEndianInt (b.getData());
        std::memcpy (static_cast<char*> (b.getData()) + 4, &length, 4);
        return b;
    };

    std::mt19937 rng (1234);
    juce::MemoryBlock randomBytes (4096);
    for (size_t i = 0; i < randomBytes.getSize(); ++i)
        static_cast<uint8_t*> (randomBytes.getData())[i] = (uint8_t) rng();

    const struct { const char* what; juce::MemoryBlock blob; } cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "first byte changed", withByte (0, 0x57) },
        { "length zero", withLength (0) },
        { "length negative", withLength (-5) },
        { "not XML", envelope ("this is not xml at all") },
        { "other root", envelope ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OTHER><PARAM id=\"drive\" value=\"0.9\"/></OTHER>") },
        { "random bytes", randomBytes },
    };

    for (const auto& c : cases)
    {
        Processor p;
        setNonDefaults (p);
        const auto before = save (p);
        load (p, c.blob);
        EXPECT_EQ (snapshot (p), snapshot (reference)) << c.what;
        EXPECT_EQ (save (p), before) << c.what;
    }

    Processor p;
    setNonDefaults (p);
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (snapshot (p), snapshot (reference));
}

TEST (State, LengthBeyondTheDataIsReadOnlyToTheEnd)
{
    Processor source;
    setNonDefaults (source);
    auto blob = save (source);
    const int32_t hugeLength = 1 << 30;
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &hugeLength, 4);

    Processor p;
    load (p, blob);
    EXPECT_EQ (snapshot (p), snapshot (source));
}

TEST (State, ABlobWithOnlyDriveChangesDriveAndKeepsTheOthers)
{
    Processor p;
    setNonDefaults (p);
    auto expected = snapshot (p);

    load (p, paramsBlob ("<PARAM id=\"drive\" value=\"0.25\"/>"));
    expected[3] = 0.25f;
    EXPECT_EQ (snapshot (p), expected);

    // The kept parameters get their own children again, so the next save still holds all twelve
    // with the loaded child first.
    const auto text = xmlTextOf (save (p));
    EXPECT_TRUE (text.contains ("<PARAMETERS><PARAM id=\"drive\" value=\"0.25\"/><PARAM id=\"gain\" value=\"-6.5\"/>")) << text;
    for (auto* id : allIDs)
        EXPECT_TRUE (text.contains ("id=\"" + juce::String (id) + "\"")) << id;
}

TEST (State, ChildWithoutValueReturnsThatParameterToItsDefault)
{
    Processor p;
    setNonDefaults (p);
    auto expected = snapshot (p);

    load (p, paramsBlob ("<PARAM id=\"type\"/>"));
    expected[10] = 0.0f;
    EXPECT_EQ (snapshot (p), expected);
}

TEST (State, UnknownChildrenAreKeptAndSavedAgainAndOrderDoesNotMatter)
{
    Processor p;
    load (p, paramsBlob ("<PARAM id=\"mix\" value=\"0.5\"/><PARAM id=\"future_knob\" value=\"7\"/>"
                         "<PARAM id=\"type\" value=\"3.0\"/><PARAM id=\"hp_freq\" value=\"440.0\"/>"));
    EXPECT_EQ (plain (p, "mix"), 0.5f);
    EXPECT_EQ (plain (p, "type"), 3.0f);
    EXPECT_EQ (plain (p, "hp_freq"), 440.0f);
    EXPECT_TRUE (xmlTextOf (save (p)).contains ("<PARAM id=\"future_knob\" value=\"7\"/>"));
}

TEST (State, ValuesThatAreNotFiniteNumbersCountAsMissingAndWellFormedOnesAreKept)
{
    // Each case puts one text into "lp_freq" (default 22000) after the parameter was set to 900.
    const struct { const char* text; float expected; } cases[] = {
        { "nan", 22000.0f }, { "NaN", 22000.0f }, { "inf", 22000.0f }, { "-inf", 22000.0f },
        { "1e400", 22000.0f }, { "abc", 22000.0f }, { "", 22000.0f }, { "12abc", 22000.0f },
        { "1e39", 22000.0f }, { "0x10", 22000.0f },
        { "440", 440.0f }, { "440.5", 440.5f }, { " 1000.0 ", 1000.0f }, { "1.5e3", 1500.0f },
        { "-0", 200.0f }, { "99999", 22000.0f }, { "+300", 300.0f },
        { "1e4009999999999", 22000.0f }, { "4.4e0002", 22000.0f }, { "4.4e002", 440.0f },
    };

    for (const auto& c : cases)
    {
        Processor p;
        setPlain (p, "lp_freq", 900.0f);
        load (p, paramsBlob ("<PARAM id=\"lp_freq\" value=\"" + juce::String (c.text) + "\"/>"));
        const float value = plain (p, "lp_freq");
        EXPECT_TRUE (std::isfinite (value)) << c.text;
        EXPECT_EQ (value, c.expected) << "value text '" << c.text << "'";
        EXPECT_TRUE (std::isfinite (p.parameters.getParameter ("lp_freq")->getValue())) << c.text;
    }
}

TEST (State, RepeatedAttributesAreNotWellFormedAndTheBlobIsIgnored)
{
    // The reader accepts a repeated attribute; the value tree used the first copy, the value
    // check looked at the first only, and a save wrote the last. "nan" got through that way.
    const char* const children[] = {
        "<PARAM id=\"lp_freq\" value=\"nan\" value=\"nan\"/>",
        "<PARAM id=\"lp_freq\" value=\"nan\" value=\"440\"/>",
        "<PARAM id=\"lp_freq\" value=\"440\" value=\"inf\"/>",
        "<PARAM id=\"unknown\" id=\"lp_freq\" value=\"440\"/>",
        "<PARAM id=\"drive\" value=\"0.5\"><x a=\"1\" a=\"2\"/></PARAM>",
    };

    for (const auto* child : children)
    {
        Processor p;
        setNonDefaults (p);
        const auto before = save (p);
        load (p, paramsBlob (child));
        EXPECT_EQ (save (p), before) << child;
        EXPECT_EQ (plain (p, "lp_freq"), 900.0f) << child;
    }
}

TEST (State, HostileStructureLoadsWithoutHarmAndChangesNothing)
{
    auto nested = [] (int levels)
    {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>";
        for (int i = 0; i < levels; ++i) text << "<a>";
        for (int i = 0; i < levels; ++i) text << "</a>";
        text << "</PARAMETERS>";
        return envelope (text.toString());
    };
    auto unclosedNesting = [] (int levels)
    {
        return envelope ("<PARAMETERS>" + juce::String::repeatedString ("<a x='1'>", levels));
    };
    auto nestedInsideCommentsTrick = [] (int levels)
    {
        // Comments holding closing tags must not hide real nesting from the depth check.
        return envelope ("<PARAMETERS>" + juce::String::repeatedString ("<a><!-- </a></a> -->", levels)
                         + juce::String::repeatedString ("</a>", levels) + "</PARAMETERS>");
    };
    auto quotedClosersTrick = [] (int levels)
    {
        return envelope ("<PARAMETERS>" + juce::String::repeatedString ("<a v=\"/></a>\">", levels)
                         + juce::String::repeatedString ("</a>", levels) + "</PARAMETERS>");
    };
    auto manyAttributes = [] (int count)
    {
        juce::MemoryOutputStream text;
        text << "<PARAMETERS><PARAM id=\"drive\"";
        for (int i = 0; i < count; ++i) text << " a" << i << "=\"1\"";
        text << "/></PARAMETERS>";
        return envelope (text.toString());
    };
    auto hugeAttribute = []
    {
        return paramsBlob ("<PARAM id=\"future\" value=\"" + juce::String::repeatedString ("9", 4'000'000) + "\"/>");
    };

    const struct { const char* what; juce::MemoryBlock blob; bool changesNothing; } cases[] = {
        { "1,000 levels", nested (1000), true },
        { "100,000 levels", nested (100000), true },
        { "100,000 unclosed levels", unclosedNesting (100000), true },
        { "nesting hidden behind comments", nestedInsideCommentsTrick (50000), true },
        { "nesting hidden behind quoted closers", quotedClosersTrick (50000), true },
        { "many attributes", manyAttributes (20000), false },
        { "huge attribute", hugeAttribute(), false },
        // The framework's reader looped forever on these.
        { "processing instruction followed by text", paramsBlob ("<?pi?>text<PARAM id=\"drive\" value=\"0.5\"/>"), true },
        { "text, processing instruction, text", paramsBlob ("a<?pi <e>?>b"), true },
        { "processing instruction in a broken tag's quotes", paramsBlob ("<PARAM! id=\"x<?pi v=\"1\"?> t>"), true },
    };

    for (const auto& c : cases)
    {
        Processor p;
        setNonDefaults (p);
        const auto before = save (p);
        const auto valuesBefore = snapshot (p);
        load (p, c.blob);

        for (auto* id : allIDs)
        {
            const auto* param = p.parameters.getParameter (id);
            EXPECT_TRUE (std::isfinite (plain (p, id))) << c.what << " " << id;
            EXPECT_GE (param->getValue(), 0.0f) << c.what;
            EXPECT_LE (param->getValue(), 1.0f) << c.what;
        }

        if (c.changesNothing)
        {
            EXPECT_EQ (snapshot (p), valuesBefore) << c.what;
            EXPECT_EQ (save (p), before) << c.what;
        }

        const auto out = processStereo (p, { 0.9f, -0.4f, 0.0f, 1.5f }, { -1.0f, 0.2f, 0.7f, 0.0f });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                EXPECT_TRUE (std::isfinite (out.getSample (ch, i)) && std::abs (out.getSample (ch, i)) <= 1.0f) << c.what;
    }
}

TEST (State, TextThatIsNotValidUtf8IsIgnored)
{
    // The framework's reader steps over a multi-byte sequence by its lead byte alone: a stray lead
    // byte at the end of the text took it past the end of its buffer (seen under AddressSanitizer;
    // the paddings put the end at every offset of the buffer's 4-byte rounding).
    const char* const beforeTheEnd[] = { "<PARAM id=\"drive\" value=\"0.5\"/>", "<PARAM id=\"drive\" value=\"" };

    for (const auto* text : beforeTheEnd)
        for (int padding = 0; padding < 4; ++padding)
            for (const auto leadByte : { (char) 0xc3, (char) 0xe2, (char) 0xf0, (char) 0xff })
            {
                juce::MemoryOutputStream xml;
                xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>" << text
                    << juce::String::repeatedString (" ", padding);
                xml.writeByte (leadByte);

                Processor p;
                setNonDefaults (p);
                const auto before = save (p);
                load (p, envelope (xml.getMemoryBlock()));
                EXPECT_EQ (save (p), before) << text << " padding " << padding << " byte " << (int) (juce::uint8) leadByte;
            }
}

TEST (State, MalformedUtf8AnywhereIsIgnoredAndWellFormedTextStillLoads)
{
    // Malformed sequences in the middle of otherwise good text: a lead byte followed by lead bytes,
    // a continuation byte on its own, an overlong '/', a surrogate, a code point above U+10FFFF.
    const char* const malformed[] = { "\xe6\xe6\xe6", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80" };

    for (const auto* bytes : malformed)
    {
        Processor p;
        setNonDefaults (p);
        const auto before = save (p);
        juce::MemoryOutputStream xml;
        xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"drive\" value=\"0.5\" note=\"";
        xml.write (bytes, std::strlen (bytes));
        xml << "\"/></PARAMETERS>";
        load (p, envelope (xml.getMemoryBlock()));
        EXPECT_EQ (save (p), before) << juce::String::toHexString (bytes, (int) std::strlen (bytes));
    }

    // Two-, three- and four-byte characters are text like any other.
    Processor p;
    load (p, paramsBlob (juce::String::fromUTF8 ("<PARAM id=\"drive\" value=\"0.5\" note=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b\"/>")));
    EXPECT_EQ (plain (p, "drive"), 0.5f);
}

TEST (State, BrokenCharacterReferencesAreIgnoredAndWellFormedOnesStillLoad)
{
    // The framework's reader stepped one character past a broken character number: at the end of
    // the text, past the end of its buffer (seen under AddressSanitizer; the paddings put the end
    // at every offset of the buffer's 4-byte rounding).
    const char* const brokenEnds[] = { "&#x3", "&#12", "&#x", "&#", "&am", "<PARAM id=\"drive\" value=\"&#x3" };

    for (const auto* end : brokenEnds)
        for (int padding = 0; padding < 4; ++padding)
        {
            Processor p;
            setNonDefaults (p);
            const auto before = save (p);
            load (p, envelope ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
                               + juce::String::repeatedString (" ", padding) + end));
            EXPECT_EQ (save (p), before) << end << " padding " << padding;
        }

    for (const auto* blob : { "&#0;", "&#x110000;", "&unknown;", "&#xZ;" })
    {
        Processor p;
        setNonDefaults (p);
        const auto before = save (p);
        load (p, paramsBlob (juce::String ("<PARAM id=\"drive\" value=\"0.5\" note=\"") + blob + "\"/>"));
        EXPECT_EQ (save (p), before) << blob;
    }

    Processor p;
    load (p, paramsBlob ("<PARAM id=\"drive\" value=\"0.5\" note=\"&amp;&lt;&gt;&quot;&apos;&#65;&#x42;\"/>"));
    EXPECT_EQ (plain (p, "drive"), 0.5f);
}

TEST (State, LoadingModestlyNestedButValidXmlStillWorks)
{
    // Deeper than our own format, well within the bound: the unknown subtree is simply carried.
    Processor p;
    load (p, paramsBlob ("<PARAM id=\"drive\" value=\"0.5\"><x><y><z/></y></x></PARAM>"
                         "<!-- a comment --><PARAM id=\"mix\" value=\"0.25\"/>"));
    EXPECT_EQ (plain (p, "drive"), 0.5f);
    EXPECT_EQ (plain (p, "mix"), 0.25f);
}
