#pragma once

#include "ProcessorSupport.h"

#include <vector>

// One processor instance run the way a host runs it: prepared at 44.1 kHz and fed through
// processBlock. Every rig starts from the same neutral settings, so that a measurement shows one
// stage alone: both filters bypassed, "Clean" at drive 0 and gain 0 dB, mix 1 (wet only), width 0
// and the modulator off. The settings given to the constructor are applied on top of those.
class ProcessorRig
{
public:
    using Settings = processor_support::Settings;

    static constexpr double sampleRate = 44100.0;
    static constexpr int hostBlockSize = 512;

    explicit ProcessorRig (const Settings& settings);

    // Sets a parameter's plain value as a host does, through its normalised value; throws when
    // the parameter cannot hold the value (a typo or a value off its interval grid).
    void set (const char* id, float plainValue);

    // Processes both channels in place as a single block of the given length.
    void processBlock (float* left, float* right, int numSamples);

    // Processes both channels in place, in blocks of the host's usual size.
    void process (std::vector<float>& left, std::vector<float>& right);

    DuzozodFiltersAudioProcessor::EngineSnapshot snapshot() const noexcept { return processor.engineSnapshot(); }

    // The item names of a choice parameter, as the host lists them.
    juce::StringArray choiceNames (const char* id) const;

    // The plain value that selects a choice by its name; throws when there is no such choice.
    float choiceValue (const char* id, const char* name) const;

private:
    DuzozodFiltersAudioProcessor processor;
    juce::MidiBuffer noMidi;
};
