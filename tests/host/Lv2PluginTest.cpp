// The built LV2 plug-in in a host on lilv, as Linux hosts load it: its ports against the
// processor's parameters, instantiation with the features that real hosts offer, its audio against
// the processor's at the same plain values, its bypass, and its saved state, including a state
// saved by the earlier build.

#include "HostTestHelpers.h"
#include "Lv2LilvHost.h"

#include <regex>

using namespace host_testing;
using lv2_host::FeatureSet;

namespace
{
    std::string builtLv2Folder() { return builtLv2().getParentDirectory().getFullPathName().toStdString(); }

    lv2_host::World& world()
    {
        static lv2_host::World loaded (builtLv2Folder());
        return loaded;
    }

    std::unique_ptr<lv2_host::Instance> instanceWith (const Settings& settings, const FeatureSet& features = lv2_host::everything())
    {
        auto instance = std::make_unique<lv2_host::Instance> (world(), features, sampleRate);
        for (const auto& s : settings)
            instance->set (s.id, s.plainValue);
        return instance;
    }

    juce::AudioBuffer<float> processorOutput (const Settings& settings, const juce::AudioBuffer<float>& input, int block)
    {
        DuzozodFiltersAudioProcessor processor;
        setAll (processor, settings);
        return playThrough (processor, input, block);
    }

    bool nodeIs (const LilvNode* node, const char* uri)
    {
        return node != nullptr && lilv_node_is_uri (node) && std::string (lilv_node_as_uri (node)) == uri;
    }

    struct PortFacts
    {
        const LilvPort* port;
        float minimum, maximum, defaultValue;
    };

    PortFacts portFacts (const char* symbol)
    {
        const LilvPlugin* plugin = world().plugin();
        LilvNode* name = lilv_new_string (world().get(), symbol);
        PortFacts facts { lilv_plugin_get_port_by_symbol (plugin, name), 0.0f, 0.0f, 0.0f };
        lilv_node_free (name);
        if (facts.port != nullptr)
        {
            LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
            lilv_port_get_range (plugin, facts.port, &def, &min, &max);
            facts = { facts.port, lilv_node_as_float (min), lilv_node_as_float (max), lilv_node_as_float (def) };
            for (auto* node : { def, min, max })
                lilv_node_free (node);
        }
        return facts;
    }

    bool portHas (const LilvPort* port, const char* property)
    {
        LilvNode* node = world().uri (property);
        const bool has = lilv_port_has_property (world().plugin(), port, node);
        lilv_node_free (node);
        return has;
    }

    std::string unitOf (const LilvPort* port)
    {
        LilvNode* unitKey = world().uri ("http://lv2plug.in/ns/extensions/units#unit");
        LilvNodes* units = lilv_port_get_value (world().plugin(), port, unitKey);
        const std::string unit = units != nullptr ? lilv_node_as_uri (lilv_nodes_get_first (units)) : "";
        lilv_nodes_free (units);
        lilv_node_free (unitKey);
        return unit;
    }

    juce::StringArray scalePointLabels (const LilvPort* port)
    {
        std::map<int, juce::String> byValue;
        LilvScalePoints* points = lilv_port_get_scale_points (world().plugin(), port);
        LILV_FOREACH (scale_points, i, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get (points, i);
            byValue[lilv_node_as_int (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (points);
        juce::StringArray labels;
        for (const auto& [value, label] : byValue)
            labels.add (juce::String (value) + " " + label);
        return labels;
    }

    juce::StringArray numberedChoices (const juce::AudioParameterChoice& choice)
    {
        juce::StringArray labels;
        for (int i = 0; i < choice.choices.size(); ++i)
            labels.add (juce::String (i) + " " + choice.choices[i]);
        return labels;
    }
}

// Every parameter of the processor is a control port with the parameter's ID as its symbol and its
// name, range, default and unit; the choices are integer enumerations named as the processor names
// them; the frequencies carry the logarithmic hint.
TEST (Lv2Ports, EachParameterIsAControlPortDescribedAsTheProcessorDescribesIt)
{
    DuzozodFiltersAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        SCOPED_TRACE (ranged.paramID);
        const auto facts = portFacts (ranged.paramID.toRawUTF8());
        ASSERT_NE (facts.port, nullptr);
        EXPECT_EQ (juce::String (lilv_node_as_string (lilv_port_get_name (world().plugin(), facts.port))), ranged.name);
        EXPECT_EQ (facts.minimum, ranged.getNormalisableRange().start);
        EXPECT_EQ (facts.maximum, ranged.getNormalisableRange().end);
        EXPECT_EQ (facts.defaultValue, ranged.convertFrom0to1 (ranged.getDefaultValue()));

        const auto label = ranged.getLabel();
        EXPECT_EQ (unitOf (facts.port), label == "Hz"   ? "http://lv2plug.in/ns/extensions/units#hz"
                                        : label == "dB" ? "http://lv2plug.in/ns/extensions/units#db"
                                                        : "");
        EXPECT_EQ (portHas (facts.port, "http://lv2plug.in/ns/ext/port-props#logarithmic"), label == "Hz");
        const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (parameter);
        EXPECT_EQ (portHas (facts.port, LV2_CORE__enumeration), choice != nullptr);
        EXPECT_EQ (portHas (facts.port, LV2_CORE__integer), choice != nullptr);
        if (choice != nullptr)
        {
            EXPECT_EQ (scalePointLabels (facts.port), numberedChoices (*choice));
        }
    }
}

TEST (Lv2Ports, StereoInStereoOutTheParametersAndTheHostsBypassAndNothingElse)
{
    const LilvPlugin* plugin = world().plugin();
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), 4u + 12u + 1u);

    LilvNode* audio = world().uri (LV2_CORE__AudioPort);
    LilvNode* input = world().uri (LV2_CORE__InputPort);
    LilvNode* output = world().uri (LV2_CORE__OutputPort);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, input, nullptr), 2u);
    EXPECT_EQ (lilv_plugin_get_num_ports_of_class (plugin, audio, output, nullptr), 2u);
    for (auto* node : { audio, input, output })
        lilv_node_free (node);

    const auto bypass = portFacts ("enabled");
    ASSERT_NE (bypass.port, nullptr);
    EXPECT_EQ (bypass.defaultValue, 1.0f);
    EXPECT_TRUE (portHas (bypass.port, LV2_CORE__toggled));
    LilvNode* designation = world().uri (LV2_CORE_PREFIX "enabled");
    EXPECT_EQ (lilv_plugin_get_port_by_designation (plugin, nullptr, designation), bypass.port);
    lilv_node_free (designation);
}

// A filter, by LV2's classes; nothing required of the host.
TEST (Lv2Ports, AFilterPluginThatRequiresNoFeature)
{
    const LilvPlugin* plugin = world().plugin();
    EXPECT_TRUE (nodeIs (lilv_plugin_class_get_uri (lilv_plugin_get_class (plugin)), LV2_CORE__FilterPlugin));
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    EXPECT_EQ (lilv_nodes_size (required), 0u);
    lilv_nodes_free (required);
}

//==============================================================================
namespace
{
    using Options = FeatureSet::BlockLengthOptions;

    // The features each host offers, as measured in Debian 12's hosts.
    const FeatureSet hostFeatureSets[] = {
        { "Audacity_3_2", true, true, Options::eightBytes },
        { "lv2file", true, false, Options::fourBytes },
        { "ffmpeg_lv2_filter", true, true, Options::none },
        { "no_feature_at_all", false, false, Options::none },
    };

    class Lv2Instantiation : public ::testing::TestWithParam<FeatureSet>
    {};

    // The settings that reach every stage, at a block length of a host.
    struct AudioCase
    {
        Settings settings;
        int block;
    };

    std::vector<AudioCase> audioCases()
    {
        std::vector<AudioCase> cases;
        const int blocks[] = { 1, 64, 256, 1000, 4096 };
        for (size_t i = 0; i < telling().size(); ++i)
            cases.push_back ({ telling()[i], blocks[i % std::size (blocks)] });
        return cases;
    }

    class Lv2PortAudio : public ::testing::TestWithParam<AudioCase>
    {};
}

TEST_P (Lv2Instantiation, InstantiatesAndPlaysAsTheProcessorDoes)
{
    const auto& settings = telling()[2];
    auto instance = instanceWith (settings, GetParam());
    ASSERT_TRUE (instance->exists());
    EXPECT_EQ (firstDifference (instance->play (testSignal(), blockSize), processorOutput (settings, testSignal(), blockSize)), -1);
}

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2Instantiation, ::testing::ValuesIn (hostFeatureSets),
                          [] (const auto& test) { return std::string (test.param.host); });

TEST_P (Lv2PortAudio, GivesTheProcessorsAudioBitForBitForTheSamePlainValues)
{
    auto instance = instanceWith (GetParam().settings);
    EXPECT_EQ (firstDifference (instance->play (testSignal(), GetParam().block),
                                processorOutput (GetParam().settings, testSignal(), GetParam().block)),
               -1);
}

INSTANTIATE_TEST_SUITE_P (Settings, Lv2PortAudio, ::testing::ValuesIn (audioCases()),
                          [] (const auto& test) { return "case" + std::to_string (test.index); });

// A host may hand over any number of samples at once; the plug-in runs the longest in pieces of
// 65536, where the processor given the same pieces as blocks gives the same sound.
TEST (Lv2Run, ARunLongerThanAnyHostsBlockPlaysAsThePiecesWould)
{
    const auto& settings = telling()[3];
    const auto input = testSignal (100000);
    EXPECT_EQ (firstDifference (instanceWith (settings)->play (input, input.getNumSamples()),
                                processorOutput (settings, input, 65536)),
               -1);
}

TEST (Lv2Run, BypassedTheInputPassesUnchanged)
{
    auto instance = instanceWith (telling()[2]);
    instance->set ("enabled", 0.0f);
    EXPECT_EQ (firstDifference (instance->play (testSignal(), blockSize), testSignal()), -1);
}

// A port value lands on the parameter's steps as the processor's parameter holds it: a value
// between two steps, past an end or between two choices plays as the processor plays it.
TEST (Lv2Run, ValuesBetweenStepsAndPastTheEndsPlayAsTheProcessorPlaysThem)
{
    const Settings settings { { "drive", 0.4237f }, { "lp_freq", 1234.5678f }, { "gain", 30.0f },
                              { "type", 2.4f }, { "resonator", 2.5f }, { "motion", 0.777f }, { "hp_freq", -5.0f } };
    EXPECT_EQ (firstDifference (instanceWith (settings)->play (testSignal(), blockSize), processorOutput (settings, testSignal(), blockSize)), -1);
}

//==============================================================================
namespace
{
    // The value a saved state gives a parameter under the plug-in's own key, as lilv writes it.
    std::optional<float> stateValue (const std::string& turtle, const char* id)
    {
        const std::regex value ("<" + std::string (lv2Uri) + ":" + id + R"re(> "([^"]+)"\^\^xsd:float)re");
        std::smatch match;
        if (!std::regex_search (turtle, match, value))
            return std::nullopt;
        return std::stof (match[1].str());
    }

    juce::File earlierStateFixture() { return juce::File (DUZOZOD_EARLIER_STATE_FIXTURE); }

    // The processor's state blob inside the fixture: the earlier build's wrapper kept it in base64.
    juce::MemoryBlock blobInEarlierState()
    {
        const auto text = earlierStateFixture().loadFileAsString();
        juce::MemoryBlock blob;
        blob.fromBase64Encoding (text.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false));
        return blob;
    }
}

TEST (Lv2State, KeepsAllTwelveValuesAndRestoresThemIntoANewInstance)
{
    const auto& settings = telling()[4];
    const auto saved = instanceWith (settings)->savedState();

    DuzozodFiltersAudioProcessor processor;
    setAll (processor, settings);
    for (const auto* id : processor_support::allParameterIDs)
        EXPECT_EQ (stateValue (saved, id), processor_support::plain (processor, id)) << id;

    auto restored = instanceWith ({});
    restored->restore (saved);
    EXPECT_EQ (firstDifference (restored->play (testSignal(), blockSize), processorOutput (settings, testSignal(), blockSize)), -1);
}

// The ports stay the host's: a value the host writes after restoring a state takes over from the
// state's, as the framework's LV2 host does when it makes a new instance to prepare.
TEST (Lv2State, APortValueWrittenAfterTheRestoreTakesOver)
{
    const auto saved = instanceWith (telling()[4])->savedState();
    auto restored = instanceWith ({});
    restored->restore (saved);
    restored->set ("hp_freq", 900.0f);

    auto settings = telling()[4];
    settings.push_back ({ "hp_freq", 900.0f });
    EXPECT_EQ (firstDifference (restored->play (testSignal(), blockSize), processorOutput (settings, testSignal(), blockSize)), -1);
}

// A session or preset saved with the earlier build holds the processor's state blob and no values
// for these ports: the host leaves them at their defaults, and the restored values sound.
TEST (Lv2State, AStateSavedByTheEarlierBuildLoadsWithTheSameValues)
{
    DuzozodFiltersAudioProcessor reference;
    processor_support::loadState (reference, blobInEarlierState());
    ASSERT_NE (processor_support::plain (reference, "lp_freq"), 22000.0f); // the fixture holds values of its own

    auto instance = instanceWith ({});
    instance->restore (earlierStateFixture().loadFileAsString().toStdString());
    const auto resaved = instance->savedState();
    for (const auto* id : processor_support::allParameterIDs)
        EXPECT_EQ (stateValue (resaved, id), processor_support::plain (reference, id)) << id;
    EXPECT_EQ (firstDifference (instance->play (testSignal(), blockSize), playThrough (reference, testSignal())), -1);

    // The host moves one port: that parameter follows it, the others keep the restored values.
    instance->set ("lp_freq", 700.0f);
    processor_support::setPlain (reference, "lp_freq", 700.0f);
    EXPECT_EQ (firstDifference (instance->play (testSignal(), blockSize), playThrough (reference, testSignal())), -1);
}

//==============================================================================
namespace
{
    std::string earlierBlobText()
    {
        const auto text = earlierStateFixture().loadFileAsString();
        return text.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false).toStdString();
    }

    // The fixture with another text where the earlier build kept its state blob.
    std::string earlierStateHolding (const std::string& blobText)
    {
        const auto text = earlierStateFixture().loadFileAsString().toStdString();
        const auto start = text.find (earlierBlobText());
        return text.substr (0, start) + blobText + text.substr (start + earlierBlobText().size());
    }

    struct HostileEarlierState
    {
        const char* name;
        std::string blobText;
    };

    void PrintTo (const HostileEarlierState& state, std::ostream* out) { *out << state.name; }

    std::vector<HostileEarlierState> hostileEarlierStates()
    {
        const auto blob = earlierBlobText();
        const auto data = blob.substr (blob.find ('.'));
        return { { "Empty", "" },
                 { "NoSizeMark", "VMjLgHi" },
                 { "NothingBeforeTheMark", data },
                 { "SizeOnly", blob.substr (0, blob.find ('.') + 1) },
                 { "NegativeSize", "-5" + data },
                 { "SizeBeyondAnyNumber", "99999999999999999999999999" + data },
                 { "SizeBeyondTheLargestBlob", "70000" + data },
                 { "SizeOfTheEnvelopeAlone", "8" + data },
                 { "TruncatedInTheMiddle", blob.substr (0, blob.size() / 2) },
                 { "TruncatedBeforeTheClosingTag", blob.substr (0, blob.size() - 12) },
                 { "OnlyCharactersOutsideTheAlphabet", "571.!!!!{{{{||||}}}}~~~~" },
                 { "ValidBase64OfNoEnvelope", "12.zzzzzzzzzzzzzzzz" } };
    }

    class Lv2HostileEarlierState : public ::testing::TestWithParam<HostileEarlierState>
    {
    };
}

// A text that is not a state the earlier build saved changes nothing: every parameter keeps the
// value it had, and the instance plays on.
TEST_P (Lv2HostileEarlierState, KeepsTheCurrentValues)
{
    const auto& settings = telling()[4];
    auto instance = instanceWith (settings);
    instance->restore (earlierStateHolding (GetParam().blobText));
    EXPECT_EQ (firstDifference (instance->play (testSignal(), blockSize), processorOutput (settings, testSignal(), blockSize)), -1);
}

INSTANTIATE_TEST_SUITE_P (Texts, Lv2HostileEarlierState, ::testing::ValuesIn (hostileEarlierStates()),
                          [] (const auto& info) { return std::string (info.param.name); });
