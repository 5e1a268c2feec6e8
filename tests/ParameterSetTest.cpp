/*
 * Checks the processor's host-facing surface against fixed expectations: the twelve parameters
 * with their ids, names, ranges, defaults and labels, the two choice lists, how the skewed
 * frequency ranges clamp and map, the shell's answers about MIDI, programs and tail, and which bus
 * layouts it accepts. Each test builds a fresh processor, so none depends on another's state.
 */
#include "ProcessorSupport.h"

#include <gtest/gtest.h>

using namespace processor_support;

namespace
{
    // One row per parameter, matched to the processor's parameter list by position, so the rows
    // must stay in the order the processor registers them.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        // Every field is compared with exact equality, so each must be the very float the range
        // stores; defaultValue is in plain units, not the 0..1 form.
        float minimum, maximum, interval, skew, defaultValue;
        const char* label;
    };

    // Choices are listed with their index range; interval and skew are the framework's for choices.
    const ExpectedParameter expectedParameters[] = {
        { "hp_res", "HP RES", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "" },
        { "lp_res", "LP RES", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "" },
        { "motion", "MOTION", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "" },
        { "drive", "DRIVE", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "" },
        { "wide", "WIDE", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, "" },
        { "hp_freq", "HP FREQ", 0.0f, 22000.0f, 0.1f, 0.35f, 0.0f, "Hz" },
        { "lp_freq", "LP FREQ", 200.0f, 22000.0f, 0.1f, 0.35f, 22000.0f, "Hz" },
        { "time", "TIME", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, "" },
        { "gain", "GAIN", -18.0f, 18.0f, 0.01f, 1.0f, 0.0f, "dB" },
        { "mix", "MIX", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, "" },
        { "type", "TYPE", 0.0f, 6.0f, 1.0f, 1.0f, 0.0f, "" },
        { "resonator", "LFO", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, "" },
    };
}

TEST (ParameterSet, TwelveParametersInOrderWithIdsNamesRangesDefaultsAndLabels)
{
    Processor p;
    const auto& params = p.getParameters();
    // Asserted first because the loop reads params[i] and expectedParameters[i] for every i below
    // 12.
    ASSERT_EQ (params.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        // A parameter that is not a RangedAudioParameter yields null here, and the assertion ends
        // the test before it is dereferenced.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->paramID, juce::String (e.id));
        // A limit of 100 characters is long enough that no name here is cut short.
        EXPECT_EQ (ranged->getName (100), juce::String (e.name));
        EXPECT_EQ (ranged->getLabel(), juce::String (e.label));
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, e.minimum);
        EXPECT_EQ (range.end, e.maximum);
        EXPECT_EQ (range.interval, e.interval);
        EXPECT_EQ (range.skew, e.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is checked twice: as the fresh processor's plain value, and as the stored
        // 0..1 default mapped back, which fails if the range does not round-trip it exactly.
        EXPECT_EQ (plain (p, e.id), e.defaultValue);
        EXPECT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);
    }
}

TEST (ParameterSet, ChoiceItemsInIndexOrder)
{
    Processor p;
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("type"));
    auto* lfo = dynamic_cast<juce::AudioParameterChoice*> (p.parameters.getParameter ("resonator"));
    ASSERT_NE (type, nullptr);
    ASSERT_NE (lfo, nullptr);

    // Order matters because a choice's index is its stored value: index 0 is "Braids Overdrive"
    // for type and "Radizaz" for the LFO target, both defaults.
    EXPECT_EQ (type->choices, (juce::StringArray { "Braids Overdrive", "Plaits Overdrive", "Warps Saturation", "Warps Fold", "VCF Clip", "Plaits Shape", "Clean" }));
    EXPECT_EQ (lfo->choices, (juce::StringArray { "Radizaz", "HP Freq", "LP Freq", "Drive", "Wide" }));
    EXPECT_EQ (type->getIndex(), 0);
    EXPECT_EQ (lfo->getIndex(), 0);
}

TEST (ParameterSet, FrequencyRangesAndSkewedCentre)
{
    Processor p;
    auto* hp = p.parameters.getParameter ("hp_freq");
    auto* lp = p.parameters.getParameter ("lp_freq");

    // Plain values outside the range come back clamped: 10 Hz on lp_freq reads 200, and 30000 Hz
    // reads 22000 on both.
    setPlain (p, "lp_freq", 10.0f);
    EXPECT_EQ (plain (p, "lp_freq"), 200.0f);
    setPlain (p, "hp_freq", 0.0f);
    EXPECT_EQ (plain (p, "hp_freq"), 0.0f);
    setPlain (p, "hp_freq", 30000.0f);
    setPlain (p, "lp_freq", 30000.0f);
    EXPECT_EQ (plain (p, "hp_freq"), 22000.0f);
    EXPECT_EQ (plain (p, "lp_freq"), 22000.0f);

    // Skew 0.35: the knob's centre stands for about 3.04 kHz and 3.21 kHz; a quarter for 419 and 615 Hz.
    EXPECT_NEAR (hp->convertFrom0to1 (0.5f), 3040.0f, 5.0f);
    EXPECT_NEAR (lp->convertFrom0to1 (0.5f), 3210.0f, 5.0f);
    EXPECT_NEAR (hp->convertFrom0to1 (0.25f), 419.0f, 1.0f);
    EXPECT_NEAR (lp->convertFrom0to1 (0.25f), 615.0f, 1.0f);
}

TEST (ProcessorShell, HostFacingAnswers)
{
    Processor p;
    EXPECT_EQ (p.getName(), juce::String ("Duzozod Radizaz"));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());

    // The tail must be 0.25 seconds whatever rate prepareToPlay is given.
    for (double rate : { 22050.0, 44100.0, 96000.0, 384000.0 })
    {
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getTailLengthSeconds(), 0.25);
    }

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // There is one program: selecting another leaves index 0, and every index, in range or not,
    // reports an empty name even after a rename.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    p.changeProgramName (0, "renamed");
    for (int index : { 0, 1, -1, 7 })
        EXPECT_EQ (p.getProgramName (index), juce::String());
}

TEST (ProcessorShell, BusesAreStereoInputAndOutputNamedAsHostsShowThem)
{
    Processor p;
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), juce::String ("Input"));
    EXPECT_EQ (p.getBus (false, 0)->getName(), juce::String ("Output"));
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorShell, OnlyStereoInStereoOutIsAccepted)
{
    using Set = juce::AudioChannelSet;
    Processor p;

    // Builds a layout from lists of channel sets; an empty list leaves that side with no bus at
    // all.
    auto layout = [] (std::vector<Set> ins, std::vector<Set> outs) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.addArray (ins.data(), (int) ins.size());
        l.outputBuses.addArray (outs.data(), (int) outs.size());
        return l;
    };

    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    } cases[] = {
        { "stereo in, stereo out", layout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono in, mono out", layout ({ Set::mono() }, { Set::mono() }), false },
        { "stereo in, mono out", layout ({ Set::stereo() }, { Set::mono() }), false },
        { "mono in, stereo out", layout ({ Set::mono() }, { Set::stereo() }), false },
        { "no input bus, stereo out", layout ({}, { Set::stereo() }), false },
        { "disabled input, stereo out", layout ({ Set::disabled() }, { Set::stereo() }), false },
        { "5.1 in, 5.1 out", layout ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "quadraphonic both", layout ({ Set::quadraphonic() }, { Set::quadraphonic() }), false },
    };

    // Only stereo in, stereo out passes; a missing or disabled input, mono on either side or any
    // wider set is refused.
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}
