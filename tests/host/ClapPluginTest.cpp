// The built CLAP plug-in through a CLAP host of our own (tools/claphost): its factory and description,
// its parameters and their texts, the same samples as the render tool gives through the VST3
// module for every factory preset at several block lengths and sample rates with the changes sent
// in the middle of blocks, its state through streams that move a few bytes at a time and its
// refusal of damaged ones, bypass, and its life across activations.

#include "ClapHost.h"
#include "BlockRun.h"
#include "HostTestHelpers.h"

#include <clap/plugin-features.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

using namespace host_testing;

namespace
{
    // The module is loaded once per test process from the path the build passes in. Every test
    // shares this one static instance.
    const claphost::Module& builtModule()
    {
        static const claphost::Module module (DUZOZOD_CLAP_MODULE);
        return module;
    }

    // Gives the raw channel pointers of a buffer. Passing one buffer as both input and output
    // makes a call in place.
    float* const* channelsOf (juce::AudioBuffer<float>& audio) { return audio.getArrayOfWritePointers(); }

    // The IDs by parameter ID string, in the order the plug-in lists its parameters.
    std::vector<clap_id> listedIds (const claphost::Plugin& plugin)
    {
        std::vector<clap_id> ids;
        // Asks for the info of each index from 0 to count - 1. A failing get_info records a
        // failure but still appends the zeroed id, so positions stay aligned with the engine's
        // table.
        for (std::uint32_t i = 0; i < plugin.params().count (&plugin.plugin()); ++i)
        {
            clap_param_info_t info {};
            EXPECT_TRUE (plugin.params().get_info (&plugin.plugin(), i, &info));
            ids.push_back (info.id);
        }
        return ids;
    }

    clap_id idOfParameter (const claphost::Plugin& plugin, const char* parameterId)
    {
        // Looks up the CLAP id by the engine's index of the parameter. This relies on the plug-in
        // listing its parameters in the engine table's order, which the parameter-listing test
        // checks.
        return listedIds (plugin)[(size_t) engine::parameterIndexOf (parameterId)];
    }

    std::optional<double> valueOfText (const claphost::Plugin& plugin, clap_id id, const char* text)
    {
        double value = 0.0;
        // nullopt when the plug-in refuses the text; otherwise the plain value it parsed.
        if (!plugin.params().text_to_value (&plugin.plugin(), id, text, &value))
            return std::nullopt;
        return value;
    }

    std::string textOf (const claphost::Plugin& plugin, clap_id id, double value)
    {
        // The buffer is zeroed, so the returned string is terminated even if the call fails.
        char text[CLAP_NAME_SIZE] {};
        EXPECT_TRUE (plugin.params().value_to_text (&plugin.plugin(), id, value, text, sizeof text));
        return text;
    }

    // A preset's values as a host gives them: each text turned into a plain value by the plug-in.
    std::vector<claphost::ParamChange> presetChanges (const claphost::Plugin& plugin, const duzozod::Preset& preset,
                                                       std::uint32_t time)
    {
        std::vector<claphost::ParamChange> changes;
        for (const auto& [id, text] : preset.settings)
        {
            // Preset settings are texts. The plug-in parses each one as a host would, and an
            // unreadable text fails the test and sends 0 instead.
            const auto clapId = idOfParameter (plugin, id.toRawUTF8());
            const auto value = valueOfText (plugin, clapId, text.toRawUTF8());
            EXPECT_TRUE (value.has_value()) << preset.name << ": " << id << " = " << text;
            changes.push_back ({ clapId, value.value_or (0.0), time });
        }
        return changes;
    }

    // Renders the whole input in blocks of the given length, not in place, with each block's
    // changes sent half-way through it (at its start for blocks of one sample).
    juce::AudioBuffer<float> renderThrough (claphost::Plugin& plugin, const juce::AudioBuffer<float>& input, int block,
                                            const std::map<int, std::vector<claphost::ParamChange>>& changesAtBlock)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        // The input is copied and the output is a separate buffer, so these renders never run in
        // place.
        juce::AudioBuffer<float> in (input);
        for (int start = 0, index = 0; start < input.getNumSamples(); start += block, ++index)
        {
            // The last block may be shorter. For example, 24000 samples at blocks of 512 give 46
            // full blocks and then 448 frames.
            const auto frames = (std::uint32_t) std::min (block, input.getNumSamples() - start);
            // A block with no entry sends no changes. The changes are copied so that their time
            // can be rewritten.
            auto changes = changesAtBlock.count (index) != 0 ? changesAtBlock.at (index) : std::vector<claphost::ParamChange> {};
            for (auto& change : changes)
                change.time = frames / 2;
            float* const inputs[2] = { in.getWritePointer (0, start), in.getWritePointer (1, start) };
            float* const outputs[2] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
            // Only an error counts as failure; continue and sleep are both accepted here.
            EXPECT_NE (plugin.process (inputs, outputs, frames, changes), CLAP_PROCESS_ERROR);
        }
        return output;
    }

    // Half a second of the test signal: long enough for every stage to show, short enough for
    // the render tool's blocks of one sample.
    constexpr int signalLength = 24000;

    class ClapRender : public ScratchFolderTest
    {
    protected:
        // One input file per sample rate, named by the rate, so each rate's signal is written once
        // and reused.
        juce::File input (double rate) const { return folder.getChildFile ("input-" + juce::String (rate) + ".wav"); }

        juce::AudioBuffer<float> renderToolOutput (const juce::StringArray& sound, int block, double rate = sampleRate)
        {
            // The signal is written only when missing, so repeated calls inside the preset loops
            // reuse it.
            if (!input (rate).existsAsFile())
                writeWav (input (rate), testSignal (signalLength), rate);
            // Every call writes over vst3.wav. The result is read back before the next call writes
            // it again.
            const auto out = folder.getChildFile ("vst3.wav");
            // These are the same options the CLAP renders use: the same block length, float
            // samples and no tail, so both outputs have the same length and precision.
            juce::StringArray args { input (rate).getFullPathName(), out.getFullPathName(), "--block", juce::String (block),
                                     "--bits", "32f", "--no-tail" };
            args.addArray (sound);
            const auto run = runTool (args);
            EXPECT_EQ (run.exitCode, 0) << run.output;
            return readWav (out, rate);
        }
    };
}

TEST (ClapPlugin, TheFactoryMakesOnePluginThatDescribesItself)
{
    const auto& factory = builtModule().factory();
    // Exactly one plug-in, and asking for the descriptor at index 1 gives null.
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    const auto* descriptor = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (factory.get_plugin_descriptor (&factory, 1), nullptr);

    EXPECT_STREQ (descriptor->id, "com.diradalab.duzozodradizaz");
    EXPECT_STREQ (descriptor->name, "Duzozod Radizaz");
    EXPECT_STREQ (descriptor->vendor, "Dirada Lab");
    EXPECT_STREQ (descriptor->version, "0.3.0");
    EXPECT_TRUE (clap_version_is_compatible (descriptor->clap_version));
    std::set<std::string> features;
    // The features array ends with a null pointer.
    for (auto** feature = descriptor->features; *feature != nullptr; ++feature)
        features.insert (*feature);
    const std::set<std::string> expected { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_FILTER,
                                           CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_STEREO };
    EXPECT_EQ (features, expected);

    // A zeroed host with the current CLAP version is refused an unknown plug-in id. Then a host
    // claiming version 0.9.0 is refused even the right id.
    clap_host_t host {};
    host.clap_version = CLAP_VERSION;
    EXPECT_EQ (factory.create_plugin (&factory, &host, "com.diradalab.other"), nullptr);
    host.clap_version = { 0, 9, 0 };
    EXPECT_EQ (factory.create_plugin (&factory, &host, descriptor->id), nullptr);
    // A factory id the module does not provide gives null.
    EXPECT_EQ (builtModule().entry().get_factory ("clap.other-factory"), nullptr);
}

TEST (ClapPlugin, OffersOneStereoPortEachWayInPlaceAndNoLatency)
{
    claphost::Plugin plugin (builtModule());
    const auto* ports = plugin.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    for (const bool isInput : { true, false })
    {
        // One port in each direction, checked in the loop for input and then output.
        ASSERT_EQ (ports->count (&plugin.plugin(), isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (&plugin.plugin(), 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ (info.flags, (std::uint32_t) CLAP_AUDIO_PORT_IS_MAIN);
        // in_place_pair names the port's own id, checked for both directions.
        EXPECT_EQ (info.in_place_pair, info.id);
        // There is no second port in either direction.
        EXPECT_FALSE (ports->get (&plugin.plugin(), 1, isInput, &info));
    }
    const auto* latency = plugin.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    ASSERT_NE (latency, nullptr);
    EXPECT_EQ (latency->get (&plugin.plugin()), 0u);
    // An unknown extension id gives null rather than some table.
    EXPECT_EQ (plugin.extension<void> ("clap.no-such-extension"), nullptr);
}

TEST (ClapPlugin, ListsTheTwelveParametersAndTheBypassWithRangesDefaultsAndStableIds)
{
    claphost::Plugin plugin (builtModule());
    const auto& params = plugin.params();
    // The engine's parameters plus one for the bypass.
    ASSERT_EQ (params.count (&plugin.plugin()), (std::uint32_t) engine::numParameters + 1);

    // Saved sessions and automation refer to these numbers: they must never change.
    const std::vector<clap_id> savedIds { 0x6e6e2c10, 0x506275bc, 0x3d73a627, 0x1faee677, 0x7723cdea, 0x7f879490, 0x3d04058c,
                                          0x5d3c9be4, 0x1b5426fe, 0x578f5b61, 0x5127f14d, 0x48e3ec78, 0x5dcb1cad };
    // Both the order and the values of the ids are fixed.
    EXPECT_EQ (listedIds (plugin), savedIds);

    for (int i = 0; i < engine::numParameters; ++i)
    {
        const auto& p = engine::parameterTable[(size_t) i];
        clap_param_info_t info {};
        ASSERT_TRUE (params.get_info (&plugin.plugin(), (std::uint32_t) i, &info));
        SCOPED_TRACE (p.id);
        EXPECT_STREQ (info.name, p.name);
        EXPECT_EQ (info.min_value, p.minimum);
        EXPECT_EQ (info.max_value, p.maximum);
        EXPECT_EQ (info.default_value, p.defaultValue);
        // plugin.value reads the current value, which must equal the table's default before
        // anything is sent.
        EXPECT_EQ (plugin.value (info.id), p.defaultValue) << "a fresh plug-in holds the defaults";
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        // A parameter is flagged stepped exactly when the table makes it a choice.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, p.isChoice());
        EXPECT_FALSE (info.flags & CLAP_PARAM_IS_BYPASS);
    }
    clap_param_info_t bypass {};
    // The bypass sits last, at index numParameters. The index after it is refused, as get_value
    // refuses the unknown id 12345.
    ASSERT_TRUE (params.get_info (&plugin.plugin(), (std::uint32_t) engine::numParameters, &bypass));
    EXPECT_STREQ (bypass.name, "Bypass");
    EXPECT_EQ (bypass.flags, (std::uint32_t) (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE));
    EXPECT_EQ (plugin.value (bypass.id), 0.0);
    EXPECT_FALSE (params.get_info (&plugin.plugin(), (std::uint32_t) engine::numParameters + 1, &bypass));
    double unused = 0.0;
    EXPECT_FALSE (params.get_value (&plugin.plugin(), 12345, &unused));
}

TEST (ClapPlugin, ShowsValuesAsTextAndReadsThemBack)
{
    claphost::Plugin plugin (builtModule());
    struct Case
    {
        const char* parameter;
        double value;
        const char* text;
    };
    // Choices show their names; frequencies get one decimal and dB two. drive 5.0 shows as 1.00,
    // so out-of-range values are shown as held in range.
    const Case cases[] = { { "lp_freq", 900.0, "900.0 Hz" },         { "hp_freq", 0.0, "0.0 Hz" },
                           { "gain", -6.0, "-6.00 dB" },             { "drive", 0.4, "0.40" },
                           { "motion", -1.0, "-1.00" },              { "type", 3.0, "Warps Fold" },
                           { "type", 6.0, "Clean" },                 { "resonator", 2.0, "LP Freq" },
                           { "lp_freq", 1234.56, "1234.6 Hz" },      { "drive", 5.0, "1.00" } };
    for (const auto& c : cases)
    {
        const auto id = idOfParameter (plugin, c.parameter);
        EXPECT_EQ (textOf (plugin, id, c.value), c.text) << c.parameter << " " << c.value;
    }

    struct Reading
    {
        const char* parameter;
        const char* text;
        std::optional<double> value;
    };
    // Readings accept any letter case, spaces, a missing or lowercase unit, a leading + and a
    // choice's index. They refuse a wrong unit, empty text, "nan", choice index 7, a fractional
    // index and an unknown name.
    const Reading readings[] = { { "lp_freq", "900.0 Hz", 900.0 }, { "lp_freq", " 900hz ", 900.0 },
                                 { "gain", "-6 dB", -6.0 },        { "gain", "+3", 3.0 },
                                 { "type", "warps fold", 3.0 },    { "type", "5", 5.0 },
                                 { "resonator", "Wide", 4.0 },     { "lp_freq", "900 dB", std::nullopt },
                                 { "drive", "loud", std::nullopt }, { "drive", "", std::nullopt },
                                 { "drive", "nan", std::nullopt },  { "type", "7", std::nullopt },
                                 { "type", "1.5", std::nullopt },   { "resonator", "Sideways", std::nullopt } };
    for (const auto& r : readings)
        EXPECT_EQ (valueOfText (plugin, idOfParameter (plugin, r.parameter), r.text), r.value) << r.parameter << " \"" << r.text << "\"";

    // The bypass is the last listed id.
    const auto bypass = listedIds (plugin).back();
    EXPECT_EQ (textOf (plugin, bypass, 1.0), "On");
    EXPECT_EQ (valueOfText (plugin, bypass, "off"), 0.0);

    // A text too long for the host's space is cut, always ended.
    char small[4] = { 'x', 'x', 'x', 'x' };
    // Four bytes hold three characters and the terminator, so "Warps Fold" becomes "War". The call
    // still reports success.
    EXPECT_TRUE (plugin.params().value_to_text (&plugin.plugin(), idOfParameter (plugin, "type"), 2.0, small, sizeof small));
    EXPECT_STREQ (small, "War");
}

TEST_F (ClapRender, EveryFactoryPresetRendersTheRenderToolsSamplesAtEveryBlockLength)
{
    for (const int block : { 1, 64, 512, 4096 })
        for (const auto& preset : duzozod::factoryPresets())
        {
            SCOPED_TRACE (preset.name + " at blocks of " + juce::String (block));
            claphost::Plugin plugin (builtModule());
            // The plug-in is activated with this block length as its largest frame count.
            ASSERT_TRUE (plugin.activate (sampleRate, (std::uint32_t) block));
            const auto output = renderThrough (plugin, testSignal (signalLength), block,
                                               { { 0, presetChanges (plugin, preset, 0) } });
            // -1 means the two renders agree in every sample.
            EXPECT_EQ (firstDifference (output, renderToolOutput ({ "--preset", preset.name }, block)), -1);
        }
}

TEST_F (ClapRender, ChangesInTheMiddleOfBlocksApplyFromTheBlocksStartAsTheVst3sDo)
{
    // Changes at blocks 3, 10 and 20: the render tool applies a change at the first block that
    // starts after it, so each is timed just before its block's start.
    const int block = 256;
    const auto automation = folder.getChildFile ("automation.txt");
    // For block 3, this is (3 * 256 - 0.5) / sampleRate seconds, half a sample before sample 768,
    // written with nine decimals.
    const auto at = [&] (int blockIndex) { return juce::String ((blockIndex * block - 0.5) / sampleRate, 9); };
    automation.replaceWithText ("0 type Warps Fold\n0 drive 0.5\n" + at (3) + " lp_freq 800\n" + at (10)
                                + " drive 0.9\n" + at (10) + " lp_res 0.6\n" + at (20) + " motion -0.7\n" + at (20)
                                + " type Plaits Shape\n");

    claphost::Plugin plugin (builtModule());
    ASSERT_TRUE (plugin.activate (sampleRate, block));
    const auto id = [&] (const char* p) { return idOfParameter (plugin, p); };
    // Two changes of one parameter in a block: the last one holds, as in a VST3 block.
    const std::map<int, std::vector<claphost::ParamChange>> changes {
        { 0, { { id ("type"), 3.0 }, { id ("drive"), 0.2 }, { id ("drive"), 0.5 } } },
        { 3, { { id ("lp_freq"), 800.0 } } },
        { 10, { { id ("drive"), 0.9 }, { id ("lp_res"), 0.6 } } },
        { 20, { { id ("motion"), -0.7 }, { id ("type"), 5.0 } } }
    };
    // CLAP changes arrive half-way through blocks 0, 3, 10 and 20. Matching the tool, which
    // applied them at the blocks' starts, shows each applies from its block's first sample.
    const auto output = renderThrough (plugin, testSignal (signalLength), block, changes);
    EXPECT_EQ (firstDifference (output, renderToolOutput ({ "--automation", automation.getFullPathName() }, block)), -1);
}

TEST_F (ClapRender, RendersTheRenderToolsSamplesAtUsualAndOddSampleRates)
{
    const auto preset = duzozod::findFactoryPreset ("Slow Dark Sweep");
    // Usual rates, and odd ones down to 11025 and 37800.
    for (const double rate : { 44100.0, 88200.0, 96000.0, 192000.0, 22050.0, 11025.0, 37800.0 })
    {
        SCOPED_TRACE (rate);
        claphost::Plugin plugin (builtModule());
        ASSERT_TRUE (plugin.activate (rate, 512));
        const auto output = renderThrough (plugin, testSignal (signalLength), 512, { { 0, presetChanges (plugin, preset, 0) } });
        EXPECT_EQ (firstDifference (output, renderToolOutput ({ "--preset", preset.name }, 512, rate)), -1);
    }
}

TEST (ClapPlugin, RunsAtRatesItCannotUseAsAtTheFallbackRate)
{
    // The same 4096-sample signal and the same two changes for every rate.
    const auto signal = testSignal (4096);
    const auto renderAt = [&] (double rate) {
        claphost::Plugin plugin (builtModule());
        EXPECT_TRUE (plugin.activate (rate, 512));
        return renderThrough (plugin, signal, 512,
                              { { 0, { { idOfParameter (plugin, "lp_freq"), 900.0 }, { idOfParameter (plugin, "motion"), 0.8 } } } });
    };
    const auto atFallback = renderAt (engine::fallbackSampleRate);
    // Zero, a negative rate, NaN and infinity must each render exactly as the fallback rate does.
    for (const double rate : { 0.0, -48000.0, std::nan (""), HUGE_VAL })
        EXPECT_EQ (firstDifference (renderAt (rate), atFallback), -1) << rate;
}

TEST (ClapPlugin, ProcessesOnlyWhileActiveAndStartsAfreshOnEachActivation)
{
    claphost::Plugin plugin (builtModule());
    const auto signal = testSignal (2048);
    juce::AudioBuffer<float> scratch (signal);
    // Processing before the first activation is refused.
    EXPECT_EQ (plugin.process (channelsOf (scratch), channelsOf (scratch), 512), CLAP_PROCESS_ERROR)
        << "not active yet";

    const std::map<int, std::vector<claphost::ParamChange>> sound { { 0, { { idOfParameter (plugin, "lp_freq"), 700.0 },
                                                                            { idOfParameter (plugin, "lp_res"), 0.8 },
                                                                            { idOfParameter (plugin, "motion"), 0.6 } } } };
    ASSERT_TRUE (plugin.activate (sampleRate, 512));
    const auto first = renderThrough (plugin, signal, 512, sound);
    plugin.deactivate();
    // After deactivate, processing is refused again.
    EXPECT_EQ (plugin.process (channelsOf (scratch), channelsOf (scratch), 512), CLAP_PROCESS_ERROR) << "deactivated";

    ASSERT_TRUE (plugin.activate (sampleRate, 512));
    // A second activation starts from silent memories, so the same render repeats bit for bit.
    EXPECT_EQ (firstDifference (renderThrough (plugin, signal, 512, sound), first), -1) << "again from a fresh start";

    // The values stay across activations and resets, the signal's memories do not.
    renderThrough (plugin, signal, 512, {});
    // A reset after a render with no new changes. The following render equals the first, so the
    // values survived while the signal memories were cleared.
    plugin.plugin().reset (&plugin.plugin());
    EXPECT_EQ (firstDifference (renderThrough (plugin, signal, 512, {}), first), -1) << "after a reset";
}

TEST (ClapPlugin, ProcessesInPlaceAsFromSeparateBuffers)
{
    // Two instances with the same changes: one writes to a separate buffer, the other into its
    // input.
    claphost::Plugin separate (builtModule()), inPlace (builtModule());
    const auto signal = testSignal (4096);
    std::vector<claphost::ParamChange> changes { { idOfParameter (separate, "type"), 3.0 },
                                                  { idOfParameter (separate, "drive"), 0.7 } };
    ASSERT_TRUE (separate.activate (sampleRate, 4096));
    ASSERT_TRUE (inPlace.activate (sampleRate, 4096));
    const auto expected = renderThrough (separate, signal, 4096, { { 0, changes } });
    juce::AudioBuffer<float> audio (signal);
    // The one buffer is both input and output for all 4096 frames in a single call.
    inPlace.process (channelsOf (audio), channelsOf (audio), 4096, changes);
    EXPECT_EQ (firstDifference (audio, expected), -1);
}

TEST (ClapPlugin, BypassPassesTheInputUnchangedAndTheSoundResumesWhereItWaited)
{
    claphost::Plugin plugin (builtModule()), reference (builtModule());
    const auto bypass = listedIds (plugin).back();
    const auto signal = testSignal (1024);
    const std::vector<claphost::ParamChange> sound { { idOfParameter (plugin, "type"), 4.0 },
                                                      { idOfParameter (plugin, "drive"), 0.9 },
                                                      { idOfParameter (plugin, "lp_freq"), 1200.0 } };
    ASSERT_TRUE (plugin.activate (sampleRate, 1024));
    ASSERT_TRUE (reference.activate (sampleRate, 1024));

    // The bypass is switched on in the same block as the sound, and the output equals the input
    // sample for sample.
    const auto bypassed = renderThrough (plugin, signal, 512, { { 0, { sound[0], sound[1], sound[2], { bypass, 1.0 } } } });
    EXPECT_EQ (firstDifference (bypassed, signal), -1);
    EXPECT_EQ (plugin.value (bypass), 1.0);

    const auto resumed = renderThrough (plugin, signal, 512, { { 0, { { bypass, 0.0 } } } });
    // After the bypass is lifted, the output equals an instance that never bypassed. The engine's
    // state did not advance while bypassed.
    EXPECT_EQ (firstDifference (resumed, renderThrough (reference, signal, 512, { { 0, sound } })), -1);
}

TEST (ClapPlugin, ReportsTheTailThroughItsProcessStatus)
{
    claphost::Plugin plugin (builtModule());
    ASSERT_TRUE (plugin.activate (sampleRate, 512));
    auto loud = testSignal (512);
    juce::AudioBuffer<float> quiet (2, 512), out (2, 512);
    quiet.clear();
    // A block with signal reports continue.
    EXPECT_EQ (plugin.process (channelsOf (loud), channelsOf (out), 512), CLAP_PROCESS_CONTINUE);
    // A quarter of a second at 48 kHz is 12000 samples: 23 silent blocks still ring, the 24th ends it.
    for (int block = 1; block < 24; ++block)
        EXPECT_EQ (plugin.process (channelsOf (quiet), channelsOf (out), 512), CLAP_PROCESS_CONTINUE) << block;
    // 24 silent blocks of 512 make 12288 samples, past the 12000 of the tail, so the plug-in
    // reports it may sleep.
    EXPECT_EQ (plugin.process (channelsOf (quiet), channelsOf (out), 512), CLAP_PROCESS_SLEEP);
    // Signal again wakes it at once.
    EXPECT_EQ (plugin.process (channelsOf (loud), channelsOf (out), 512), CLAP_PROCESS_CONTINUE);
}

TEST (ClapPlugin, ChangesFlushedWhileNotProcessingAreKept)
{
    claphost::Plugin plugin (builtModule());
    const auto drive = idOfParameter (plugin, "drive");
    const auto type = idOfParameter (plugin, "type");
    // Values land on the parameters' steps and within their ranges, as the VST3 plug-in keeps them.
    plugin.flush ({ { drive, 0.434 }, { type, 2.6 }, { idOfParameter (plugin, "gain"), 40.0 },
                    { idOfParameter (plugin, "mix"), std::nan ("") } });
    EXPECT_EQ (plugin.value (drive), engine::onParameterSteps (engine::parameterTable[(size_t) engine::parameterIndexOf ("drive")], 0.434f));
    EXPECT_EQ (plugin.value (type), 3.0);
    EXPECT_EQ (plugin.value (idOfParameter (plugin, "gain")), 18.0);
    EXPECT_EQ (plugin.value (idOfParameter (plugin, "mix")), 1.0) << "a value that is no number changes nothing";
    // Taking in the host's changes sends nothing back to the host.
    EXPECT_TRUE (plugin.sentOut().empty());
}

namespace
{
    std::vector<claphost::ParamChange> everyValueMoved (const claphost::Plugin& plugin)
    {
        std::vector<claphost::ParamChange> changes;
        const auto ids = listedIds (plugin);
        for (int i = 0; i < engine::numParameters; ++i)
        {
            const auto& p = engine::parameterTable[(size_t) i];
            // Choices go to their maximum and the rest to 37% of their range; a 0 to 1 parameter
            // gets 0.37. The bypass is then switched on.
            changes.push_back ({ ids[(size_t) i], p.isChoice() ? p.maximum : p.minimum + 0.37 * (p.maximum - p.minimum) });
        }
        changes.push_back ({ ids.back(), 1.0 });
        return changes;
    }
}

TEST (ClapPlugin, StateSavesAndLoadsEveryValueThroughStreamsOfAnyStride)
{
    claphost::Plugin source (builtModule());
    source.flush (everyValueMoved (source));
    const auto values = source.values();
    const auto whole = source.saveState();
    // 116 bytes: a 12-byte header and 13 entries of 8 bytes each, one per listed parameter.
    EXPECT_EQ (whole.size(), 116u);

    // Strides of 1, 3 and 7 bytes per stream call, and SIZE_MAX for everything in one call.
    for (const std::size_t stride : { std::size_t (1), std::size_t (3), std::size_t (7), SIZE_MAX })
    {
        SCOPED_TRACE (stride);
        EXPECT_EQ (source.saveState (stride), whole) << "the same bytes whatever the stream takes per call";
        claphost::Plugin loaded (builtModule());
        ASSERT_TRUE (loaded.loadState (whole, stride));
        EXPECT_EQ (loaded.values(), values);
        // A load asks the host to rescan the parameters once.
        EXPECT_EQ (loaded.rescans(), 1) << "the host is asked to read the loaded values";
        EXPECT_EQ (loaded.saveState(), whole);
    }
    // Saving never called the host from the wrong thread.
    EXPECT_EQ (source.callsOnWrongThread(), 0);
}

TEST (ClapPlugin, ADamagedOrHostileStateChangesNothingAndFails)
{
    claphost::Plugin source (builtModule());
    source.flush (everyValueMoved (source));
    const auto good = source.saveState();

    const auto changed = [&] (std::size_t at, std::uint8_t byte) {
        auto bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    const auto float32 = [] (float value) {
        std::uint8_t bytes[4];
        std::memcpy (bytes, &value, 4);
        return std::vector<std::uint8_t> (bytes, bytes + 4);
    };
    const auto withValue = [&] (std::size_t entry, float value) {
        auto bytes = good;
        const auto encoded = float32 (value);
        // An entry's 4-byte value sits after its 4-byte id: entry 3's value takes bytes 40 to 43.
        std::copy (encoded.begin(), encoded.end(), bytes.begin() + 12 + (long) entry * 8 + 4);
        return bytes;
    };
    auto duplicated = good;
    // Bytes 12 to 15 hold entry 0's id; copying them to 20 to 23 gives entry 1 the same id.
    std::copy (good.begin() + 12, good.begin() + 16, duplicated.begin() + 20); // entry 1 takes entry 0's ID
    auto longer = good;
    longer.push_back (0);

    // By their labels, bytes 0 to 3 mark the format, byte 4 the version and byte 8 the entry
    // count, which "fewer entries" sets to 12 while 13 entries follow. Entry 12 is the bypass.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> damaged {
        { "empty", {} },
        { "cut short", std::vector<std::uint8_t> (good.begin(), good.end() - 1) },
        { "only the header", std::vector<std::uint8_t> (good.begin(), good.begin() + 12) },
        { "one byte more", longer },
        { "another format", changed (0, 'X') },
        { "a later version", changed (4, 2) },
        { "fewer entries", changed (8, 12) },
        { "an unknown ID", changed (12, (std::uint8_t) (good[12] ^ 1)) },
        { "an ID twice", duplicated },
        { "not a number", withValue (3, std::nanf ("")) },
        { "infinite", withValue (5, HUGE_VALF) },
        { "beyond the range", withValue (6, 22000.5f) },
        { "the bypass half on", withValue (12, 0.5f) },
        { "a VST3 state", std::vector<std::uint8_t> { 'V', 'C', '2', '!', 1, 0, 0, 0, '<', 0 } },
    };

    claphost::Plugin target (builtModule());
    // The target holds values other than the defaults, so a partly applied load would show.
    target.flush ({ { idOfParameter (target, "lp_freq"), 640.0 }, { idOfParameter (target, "type"), 5.0 } });
    const auto before = target.values();
    for (const auto& [what, bytes] : damaged)
    {
        for (const std::size_t stride : { std::size_t (1), SIZE_MAX })
            EXPECT_FALSE (target.loadState (bytes, stride)) << what;
        EXPECT_EQ (target.values(), before) << what;
    }
    // No refused load asked the host to rescan.
    EXPECT_EQ (target.rescans(), 0);

    // A stream that fails, or claims to give more than it was asked for.
    for (const std::int64_t answer : { std::int64_t (-1), std::int64_t (1) << 40 })
    {
        // The stream's context points at the answer, so every read returns -1, a failure, or 2^40,
        // more than any read asks for.
        const clap_istream_t lying { const_cast<std::int64_t*> (&answer), [] (const clap_istream_t* s, void*, std::uint64_t) {
                                        return *static_cast<const std::int64_t*> (s->ctx);
                                    } };
        EXPECT_FALSE (target.state().load (&target.plugin(), &lying)) << answer;
    }
    // An output stream whose every write fails; the save must report failure.
    const clap_ostream_t full { nullptr, [] (const clap_ostream_t*, const void*, std::uint64_t) -> std::int64_t { return -1; } };
    EXPECT_FALSE (target.state().save (&target.plugin(), &full));
    EXPECT_EQ (target.values(), before);
}

TEST (ClapPlugin, KeepsCLAPsThreadRulesWhereTheHostCanTell)
{
    claphost::Plugin plugin (builtModule());
    const auto state = plugin.saveState();
    // The host now claims the calls come off the main thread, so activation, loading state and
    // creating the editor are refused.
    plugin.pretendOffMainThread (true);
    EXPECT_FALSE (plugin.activate (sampleRate)) << "activation belongs to the main thread";
    EXPECT_FALSE (plugin.loadState (state));
    EXPECT_FALSE (plugin.gui().create (&plugin.plugin(), CLAP_WINDOW_API_X11, false));
    plugin.pretendOffMainThread (false);
    EXPECT_TRUE (plugin.activate (sampleRate));
    EXPECT_TRUE (plugin.loadState (state));
    // None of these calls reached the host from the wrong thread.
    EXPECT_EQ (plugin.callsOnWrongThread(), 0);
}
