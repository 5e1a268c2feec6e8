// The built LV2 bundle, loaded through the framework's LV2 hosting layer and listed by Debian's
// lilv tools, compared with the VST3 module.

#include "HostTestHelpers.h"

using namespace host_testing;

TEST (Lv2Host, OffersTheSameTwelveParametersAsTheVst3)
{
    const auto lv2 = loadBuiltLv2();
    const auto vst3 = loadBuiltVst3();
    const duzozod::ParameterTable lv2Table (*lv2), vst3Table (*vst3);

    // The LV2 host sorts the parameters by URI, so compare them by ID. Each format adds a bypass
    // of its own (the LV2 one is the "enabled" port).
    const auto namesById = [] (const duzozod::ParameterTable& table, juce::AudioPluginInstance& instance) {
        std::map<juce::String, juce::String> names;
        for (const auto& e : table.entries())
            if (e.parameter != instance.getBypassParameter())
                names[e.id] = e.parameter->getName (64);
        return names;
    };
    const auto lv2Names = namesById (lv2Table, *lv2);
    const auto vst3Names = namesById (vst3Table, *vst3);

    EXPECT_EQ (vst3Names.size(), 12u);
    EXPECT_EQ (lv2Names, vst3Names);
    EXPECT_EQ (lv2Table.find ("lp_freq").minimum, 200.0f);
    EXPECT_EQ (lv2Table.find ("lp_freq").maximum, 22000.0f);
}

// Each choice's scale points lie on the parameter's 0-to-N-1 range (JUCE 7.0.5 writes them on a
// 0-to-1 scale, which the build corrects), so an LV2 host names the item that the plug-in will use.
TEST (Lv2Host, NamesEveryChoiceAsTheVst3Does)
{
    const auto lv2 = loadBuiltLv2();
    const auto vst3 = loadBuiltVst3();
    const duzozod::ParameterTable lv2Table (*lv2), vst3Table (*vst3);

    for (const auto* id : { "type", "resonator" })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (lv2Table.find (id).choices, vst3Table.find (id).choices);
    }
}

class Lv2Audio : public ::testing::TestWithParam<Settings>
{};

// The framework's LV2 host saves and restores the plug-in's state when it prepares to play (to
// make a new instance at the new rate), and parameter values set before then have not reached the
// control ports yet: a DAW on it sets them on a prepared instance, and so does this test.
TEST_P (Lv2Audio, GivesTheSameAudioAsTheVst3ForTheSameSettings)
{
    const auto lv2 = loadBuiltLv2();
    const auto vst3 = loadBuiltVst3();
    lv2->prepareToPlay (sampleRate, blockSize);
    applyToHosted (*lv2, GetParam());
    applyToHosted (*vst3, GetParam());

    auto lv2Audio = testSignal();
    processor_support::processInBlocks (*lv2, lv2Audio, blockSize);
    EXPECT_EQ (firstDifference (lv2Audio, playThrough (*vst3, testSignal())), -1);
}

INSTANTIATE_TEST_SUITE_P (Settings, Lv2Audio, ::testing::ValuesIn (telling()), caseName);

TEST (Lv2Tools, Lv2InfoFindsThePluginUnderItsOwnUri)
{
    const auto listed = runLilvTool ({ "lv2ls" });
    EXPECT_EQ (listed.exitCode, 0) << listed.output;
    EXPECT_EQ (listed.output.trim(), lv2Uri);

    const auto info = runLilvTool ({ "lv2info", lv2Uri });
    EXPECT_EQ (info.exitCode, 0) << info.output;
    EXPECT_TRUE (info.output.contains ("Name:              Duzozod Radizaz")) << info.output;
    EXPECT_TRUE (info.output.contains ("Author:            Dirada Lab")) << info.output;
    // No vendor e-mail or website: nothing in their place, not the description file's own path.
    EXPECT_FALSE (info.output.contains ("Author Email")) << info.output;
    EXPECT_FALSE (info.output.contains ("Author Homepage")) << info.output;
}
