// The plug-in's processor (parameter IDs and set, host-facing answers, saved-state hooks, and the
// audio callback with its per-sample stages), which may use the framework, the signal engine
// (engine/) and the state-text guard.
#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace engine
{
    struct FilterMemories;
    struct RawValues;
    class VectorEngine;
}

// Parameter IDs: the parameter table's (engine/ParameterTable.h), under their familiar name.
namespace ParamID = engine::parameterIds;

// Stereo filter-and-drive effect. Per channel: limit, gain, drive shaper, resonant high-pass,
// resonant low-pass, limit, dry/wet mix; then a stereo width stage over both channels. One
// triangle modulator can move the filters, the drive or the width.
class DuzozodFiltersAudioProcessor : public juce::AudioProcessor
{
public:
    // Memory of one two-integrator (Chamberlin) state-variable filter. The high-pass output is the
    // difference term, the low-pass output the second integrator. Both memories stay finite and
    // within [-2, 2] after every step, whatever the input or coefficient.
    struct SvfState
    {
        float low = 0.0f;
        float band = 0.0f;

        float process (float input, float coefficient, float resonance, bool highPass) noexcept;
        void reset() noexcept { low = band = 0.0f; }
    };

    DuzozodFiltersAudioProcessor();
    ~DuzozodFiltersAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock; // single precision only: the double version stays the framework's
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The drive stage: one memoryless transfer curve per "TYPE" index.
    static float foldTypeProcess (float x, float drive, int type) noexcept;
    static float softClip (float x) noexcept;
    static float warpsDrive (float x, float drive) noexcept;
    static float warpsFold (float x, float drive) noexcept;

    // Modulator rate mapping: a value's position in a range, and an exponential frequency scale.
    static float normaliseRange (float value, float minimum, float maximum) noexcept;
    static float mapFrequency (float position, float lowest, float highest) noexcept;

    // Filter coefficient 2 sin(pi fc / fs) for a cutoff in hertz, and the damping for a resonance.
    static float filterCoefficient (float cutoffHz, float sampleRate) noexcept;
    static float filterDamping (float resonance) noexcept;

    // A copy of the signal engine's state, for diagnostics and tests. Call it only where no block
    // is being processed: the state belongs to the audio thread.
    struct EngineSnapshot
    {
        double sampleRate;
        float lfoPhase;
        SvfState highPass[2], lowPass[2];
    };
    EngineSnapshot engineSnapshot() const noexcept;

    // The straightforward engine that processBlock's vector engine must match: every sample of one
    // channel, then of the other, through the per-sample stages one call at a time. Kept as the
    // oracle that the tests hold the vector engine against; same buffer rules and state as processBlock.
    void processBlockReference (juce::AudioBuffer<float>&) noexcept;

    juce::AudioProcessorValueTreeState parameters;

private:
    // The steps of a block that both callbacks share, each with the engine that computes an open
    // block and supplies the block values that come from the maths library.
    template <typename OpenBlockEngine>
    void runBlock (juce::AudioBuffer<float>&, OpenBlockEngine&) noexcept;
    engine::RawValues readRawValues() const noexcept;
    engine::FilterMemories filterMemories() const noexcept;
    void keepFilterMemories (const engine::FilterMemories&) noexcept;
    void resetSignalEngine (double sampleRate) noexcept;

    // Signal-engine state: owned by the audio thread (and prepareToPlay, never run during a block).
    double dspSampleRate = 0.0;
    float lfoPhase = 0.0f;
    SvfState hpState[2];
    SvfState lpState[2];

    // The engine that processBlock runs, with its scratch arrays and what it remembers between
    // blocks; created with the processor, so the audio thread never allocates.
    const std::unique_ptr<engine::VectorEngine> vectorEngine;

    // The parameters' atomic raw values, looked up by ID once so the audio thread never hashes a
    // string. Each is read once at the start of every block.
    struct RawParameters
    {
        std::atomic<float>* hpRes;
        std::atomic<float>* lpRes;
        std::atomic<float>* motion;
        std::atomic<float>* drive;
        std::atomic<float>* wide;
        std::atomic<float>* hpFreq;
        std::atomic<float>* lpFreq;
        std::atomic<float>* time;
        std::atomic<float>* gain;
        std::atomic<float>* mix;
        std::atomic<float>* type;
        std::atomic<float>* resonator;
    };
    const RawParameters raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuzozodFiltersAudioProcessor)
};
