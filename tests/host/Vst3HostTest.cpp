// The built VST3 module loaded through the framework's VST3 hosting layer, as a DAW loads it.

#include "HostTestHelpers.h"

namespace
{
    using namespace host_testing;

    // One row per plug-in parameter, compared by position with the host's list.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        // The text the parameter shows for its own default value.
        const char* defaultText;
        // The parameter's label, compared with getLabel; it is empty for values without a unit.
        const char* unit;
    };

    // Twelve rows, in the order the host lists the parameters. The host's bypass follows them and
    // is checked separately.
    const ExpectedParameter expectedParameters[] {
        { "hp_res", "HP RES", "0.00", "" },
        { "lp_res", "LP RES", "0.00", "" },
        { "motion", "MOTION", "0.00", "" },
        { "drive", "DRIVE", "0.00", "" },
        { "wide", "WIDE", "0.00", "" },
        { "hp_freq", "HP FREQ", "0.0", "Hz" },
        { "lp_freq", "LP FREQ", "22000.0", "Hz" },
        { "time", "TIME", "0.00", "" },
        { "gain", "GAIN", "0.00", "dB" },
        { "mix", "MIX", "1.00", "" },
        { "type", "TYPE", "Braids Overdrive", "" },
        { "resonator", "LFO", "Radizaz", "" },
    };

    // Builds a layout with exactly one input bus and one output bus, which is the only shape these
    // tests ask about.
    juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }
}

TEST (Vst3Host, ListsTheTwelveParametersInOrderThenTheHostsBypass)
{
    const auto plugin = loadBuiltVst3();
    const duzozod::ParameterTable table (*plugin);
    const auto& entries = table.entries();
    constexpr size_t twelve = std::size (expectedParameters);
    // The host lists one parameter more than the plug-in declares: the bypass, expected at index
    // twelve.
    ASSERT_EQ (entries.size(), twelve + 1);

    for (size_t i = 0; i < twelve; ++i)
    {
        const auto& expected = expectedParameters[i];
        const auto& p = *entries[i].parameter;
        SCOPED_TRACE (expected.id);
        EXPECT_EQ (entries[i].id, expected.id);
        EXPECT_EQ (p.getName (64), expected.name);
        // The default value's text, limited to 64 characters. For example, lp_freq shows "22000.0"
        // and type shows the name of its first choice.
        EXPECT_EQ (p.getText (p.getDefaultValue(), 64), expected.defaultText);
        EXPECT_EQ (p.getLabel(), expected.unit);
    }

    EXPECT_EQ (entries[twelve].id, "bypass");
    EXPECT_EQ (entries[twelve].parameter->getName (64), "Bypass");
    // A pointer comparison: the last entry must be the very parameter the hosted plug-in reports
    // as its bypass.
    EXPECT_EQ (entries[twelve].parameter, plugin->getBypassParameter());
}

TEST (Vst3Host, ShowsTheChoicesAndRangesInTheParametersOwnUnits)
{
    const auto plugin = loadBuiltVst3();
    const duzozod::ParameterTable table (*plugin);

    // The choices are checked in index order, because a setting such as engine::warpsFold picks a
    // choice by its index.
    EXPECT_EQ (table.find ("type").choices,
               juce::StringArray ({ "Braids Overdrive", "Plaits Overdrive", "Warps Saturation", "Warps Fold",
                                    "VCF Clip", "Plaits Shape", "Clean" }));
    EXPECT_EQ (table.find ("resonator").choices,
               juce::StringArray ({ "Radizaz", "HP Freq", "LP Freq", "Drive", "Wide" }));

    // Ranges in each parameter's plain units. For example, gain runs from -18 to 18, and lp_freq
    // starts at 200 rather than 0.
    const struct
    {
        const char* id;
        float minimum, maximum;
    } ranges[] {
        { "hp_freq", 0.0f, 22000.0f },
        { "lp_freq", 200.0f, 22000.0f },
        { "gain", -18.0f, 18.0f },
        { "motion", -1.0f, 1.0f },
        { "mix", 0.0f, 1.0f },
    };
    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.id);
        // Exact float equality: the hosted range must report these bounds without any rounding.
        EXPECT_EQ (table.find (r.id).minimum, r.minimum);
        EXPECT_EQ (table.find (r.id).maximum, r.maximum);
    }
}

TEST (Vst3Host, AcceptsOnlyStereoInAndStereoOut)
{
    const auto plugin = loadBuiltVst3();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto mono = juce::AudioChannelSet::mono();

    // Only stereo in and stereo out is accepted. A mono bus on either side, or 5.1 on both sides,
    // is refused.
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (mono, mono)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (stereo, mono)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (juce::AudioChannelSet::create5point1(),
                                                             juce::AudioChannelSet::create5point1())));
}

// The framework's VST3 host always lets a JUCE plug-in run with its input bus deactivated, so
// this refusal can only be seen in-process.
TEST (Vst3Host, RefusesADeactivatedInputInProcess)
{
    // The processor is built in this process rather than loaded from the module, so its own layout
    // check is reached directly.
    DuzozodFiltersAudioProcessor processor;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (juce::AudioChannelSet::disabled(),
                                                               juce::AudioChannelSet::stereo())));
}

// The single program is visible through the controller's program list (see the factory tests);
// with no program-change parameter, the framework's host shows no programs of its own.
TEST (Vst3Host, ReportsItsTailAndNoLatency)
{
    const auto plugin = loadBuiltVst3();
    // The plug-in is prepared first, as a host does, before its tail and latency are read.
    plugin->prepareToPlay (sampleRate, blockSize);

    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 0.25);
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST (Vst3Host, StateSavedByOneInstanceRestoresEveryParameterInAFreshOne)
{
    // The choice parameters are given by enum and stand for choice indices. The other parameters
    // are plain values in their own units.
    const Settings settings { { "hp_freq", 120.0f }, { "lp_freq", 900.0f }, { "drive", 0.4f }, { "type", engine::warpsFold }, { "resonator", engine::targetLowPass }, { "motion", -0.5f }, { "gain", -6.0f }, { "mix", 0.7f } };
    const auto saving = loadBuiltVst3();
    applyToHosted (*saving, settings);
    const auto restoring = loadBuiltVst3();
    // One instance's saved state is loaded into a second, fresh instance.
    processor_support::loadState (*restoring, processor_support::savedState (*saving));

    const auto& saved = saving->getParameters();
    const auto& restored = restoring->getParameters();
    ASSERT_EQ (saved.size(), restored.size());
    for (int i = 0; i < saved.size(); ++i)
    {
        SCOPED_TRACE (saved[i]->getName (64));
        // The normalised value and the displayed text must both match exactly, for every parameter
        // the host lists.
        EXPECT_EQ (restored[i]->getValue(), saved[i]->getValue());
        EXPECT_EQ (restored[i]->getText (restored[i]->getValue(), 64), saved[i]->getText (saved[i]->getValue(), 64));
    }

    // The restored instance sounds like one given the settings directly.
    const auto direct = loadBuiltVst3();
    applyToHosted (*direct, settings);
    // The expected -1 means that no sample of the two outputs differs.
    EXPECT_EQ (firstDifference (playThrough (*restoring, testSignal()), playThrough (*direct, testSignal())), -1);
}

TEST (Vst3Host, ComponentStateIsTheProcessorsEnvelopeFollowedByTheFrameworksTrailer)
{
    // A type of 6.0 is choice index 6, which is "Clean", the seventh entry of the type list.
    const Settings settings { { "lp_freq", 900.0f }, { "type", 6.0f }, { "wide", 0.25f } };
    const auto plugin = loadBuiltVst3();
    applyToHosted (*plugin, settings);
    const auto raw = duzozod::vst3ComponentState (*plugin);
    const auto* bytes = static_cast<const unsigned char*> (raw.getData());
    // At least the 8-byte header, the zero byte and something after them.
    ASSERT_GT (raw.getSize(), 9u);

    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The text length is stored little-endian in bytes 4 to 7, just after the four magic bytes.
    const auto xmlLength = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The envelope takes 8 + xmlLength + 1 bytes. It must end before the blob does, because the
    // trailer follows it.
    ASSERT_LT ((size_t) xmlLength + 9, raw.getSize());
    EXPECT_EQ (bytes[8 + xmlLength], 0);

    const auto text = juce::String::fromUTF8 ((const char*) bytes + 8, (int) xmlLength);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>")) << text;
    // Values are written with one decimal place, so the plain value 900 appears as "900.0".
    EXPECT_TRUE (text.contains ("<PARAM id=\"lp_freq\" value=\"900.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"type\" value=\"6.0\"/>")) << text;

    // The last 15 bytes are the trailer's text, which is exactly 15 characters long.
    const auto trailer = juce::String::fromUTF8 ((const char*) bytes + raw.getSize() - 15, 15);
    EXPECT_EQ (trailer, "JUCEPrivateData");

    // The envelope is exactly what the processor itself saves for the same settings.
    DuzozodFiltersAudioProcessor processor;
    setAll (processor, settings);
    // The first xmlLength + 9 bytes must equal, byte for byte, the state the processor itself
    // saves for the same settings.
    EXPECT_EQ (juce::MemoryBlock (bytes, xmlLength + 9), processor_support::savedState (processor));
}

// Each case's parameter is the Settings applied to both the module and the in-process processor.
class Vst3Audio : public ::testing::TestWithParam<Settings>
{};

TEST_P (Vst3Audio, ModuleOutputEqualsTheInProcessProcessorSampleForSample)
{
    const auto plugin = loadBuiltVst3();
    applyToHosted (*plugin, GetParam());
    DuzozodFiltersAudioProcessor processor;
    setAll (processor, GetParam());

    const auto hosted = playThrough (*plugin, testSignal());
    const auto inProcess = playThrough (processor, testSignal());
    EXPECT_EQ (firstDifference (hosted, inProcess), -1);
    // A nonzero magnitude is required, so two silent outputs cannot pass as equal.
    EXPECT_GT (hosted.getMagnitude (0, hosted.getNumSamples()), 0.0f);
}

// One case per entry from telling(), each named by caseName.
INSTANTIATE_TEST_SUITE_P (Settings, Vst3Audio, ::testing::ValuesIn (telling()), caseName);
