// Helpers for every program that drives the plug-in's processor in-process (the tests, the
// fuzzers, the benchmark, the documentation and screenshot tools): parameters set as a host sets
// them, saved state and its envelope, audio run through in blocks, and the signal engine's state
// compared. May use the processor's public interface, the choice indices of EngineFormulas.h and
// the framework.
#pragma once

#include "EngineFormulas.h"
#include "PluginProcessor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace processor_support
{
    using Processor = DuzozodFiltersAudioProcessor;

    // Every parameter ID, in the order in which the processor lists its parameters.
    inline constexpr std::array<const char*, 12> allParameterIDs {
        ParamID::hpRes, ParamID::lpRes, ParamID::motion, ParamID::drive, ParamID::wide, ParamID::hpFreq,
        ParamID::lpFreq, ParamID::time, ParamID::gain, ParamID::mix, ParamID::type, ParamID::resonator
    };

    // One parameter's plain value as a user gives it. A drive type or a modulation target stands
    // for the index of its choice: { ParamID::type, engine::vcfClip }.
    struct Setting
    {
        Setting (const char* parameterID, float value) noexcept : id (parameterID), plainValue (value) {}
        Setting (const char* parameterID, engine::DriveType type) noexcept : Setting (parameterID, (float) type) {}
        Setting (const char* parameterID, engine::ModulationTarget target) noexcept : Setting (parameterID, (float) target) {}

        const char* id;
        float plainValue;
    };
    using Settings = std::vector<Setting>;

    //==============================================================================
    // Parameters

    // Sets a parameter's plain value as a host does: through its normalised value, with its
    // listeners told on the calling thread. Works on any processor whose parameters carry IDs;
    // throws std::invalid_argument when it has no parameter with this ID.
    void setPlain (juce::AudioProcessor&, const juce::String& id, float plainValue);
    void setAll (juce::AudioProcessor&, const Settings&);

    // Writes a raw value straight into the parameter's atomic, past the range and its snapping:
    // how a value between two interval steps, or a corrupt one, reaches the audio thread.
    void setRaw (Processor&, const juce::String& id, float rawValue);

    // The raw value that the audio thread reads.
    float plain (Processor&, const juce::String& id);

    // Every parameter's raw value, in the order of allParameterIDs.
    std::vector<float> plainValues (Processor&);

    //==============================================================================
    // Saved state

    juce::MemoryBlock savedState (juce::AudioProcessor&);
    void loadState (juce::AudioProcessor&, const juce::MemoryBlock&);

    // The saved-state envelope: the magic "VC2!" and the text's length (little-endian 32-bit
    // words), the text, a zero byte.
    inline constexpr std::uint32_t stateMagic = 0x21324356;
    inline constexpr std::size_t stateHeaderSize = 8;

    // A blob in that envelope around the given text bytes, with the length field set honestly.
    juce::MemoryBlock envelope (const juce::MemoryBlock& textBytes);
    juce::MemoryBlock envelope (const juce::String& xmlText);

    //==============================================================================
    // Audio

    // Runs the audio through the processor in place, block by block as a host does.
    void processInBlocks (juce::AudioProcessor&, juce::AudioBuffer<float>& audio, int blockSize);

    // Processes one stereo block holding the given left and right samples, and returns it.
    juce::AudioBuffer<float> processStereo (Processor&, const std::vector<float>& left, const std::vector<float>& right);
    juce::AudioBuffer<float> processBoth (Processor&, const std::vector<float>& samples);

    std::vector<float> channel (const juce::AudioBuffer<float>&, int channelIndex);
    std::vector<float> constant (int numSamples, float value);

    inline constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    inline constexpr float infinity = std::numeric_limits<float>::infinity();

    //==============================================================================
    // Signal-engine state

    bool filterMemoriesAreZero (const Processor&);
}

// The signal engine's records compared member by member, exactly: both engines and every reload
// are held to bit-identical state (the records are always finite, so no NaN stands in the way).
bool operator== (const DuzozodFiltersAudioProcessor::SvfState&, const DuzozodFiltersAudioProcessor::SvfState&) noexcept;
bool operator!= (const DuzozodFiltersAudioProcessor::SvfState&, const DuzozodFiltersAudioProcessor::SvfState&) noexcept;
bool operator== (const DuzozodFiltersAudioProcessor::EngineSnapshot&, const DuzozodFiltersAudioProcessor::EngineSnapshot&) noexcept;
bool operator!= (const DuzozodFiltersAudioProcessor::EngineSnapshot&, const DuzozodFiltersAudioProcessor::EngineSnapshot&) noexcept;

// For messages about a state that differs.
std::ostream& operator<< (std::ostream&, const DuzozodFiltersAudioProcessor::EngineSnapshot&);
