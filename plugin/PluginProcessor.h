#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameter IDs, declared once so that a typo is a compile error rather than a silent miss.
// Saved projects and host automation refer to these strings: they never change.
namespace ParamID
{
    inline constexpr const char* hpRes = "hp_res";
    inline constexpr const char* lpRes = "lp_res";
    inline constexpr const char* motion = "motion";
    inline constexpr const char* drive = "drive";
    inline constexpr const char* wide = "wide";
    inline constexpr const char* hpFreq = "hp_freq";
    inline constexpr const char* lpFreq = "lp_freq";
    inline constexpr const char* time = "time";
    inline constexpr const char* gain = "gain";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* type = "type";
    inline constexpr const char* resonator = "resonator";
}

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

    // The straightforward engine that processBlock's fast path must match: every sample of one
    // channel, then of the other, through the per-sample stages one call at a time. Kept as the
    // oracle that the tests hold the fast path against; same buffer rules and state as processBlock.
    void processBlockReference (juce::AudioBuffer<float>&) noexcept;

    // Whether processors constructed from now on may use the vector code compiled for wider
    // instruction sets than the baseline (when the CPU has them). On by default; the tests and the
    // benchmark turn it off to exercise and measure the baseline code on any machine.
    static void allowWideInstructionSets (bool allowed) noexcept;

    juce::AudioProcessorValueTreeState parameters;

    // The fast path works through a block in chunks of at most this many samples, with per-chunk
    // scratch arrays held in the processor, so any block size runs without allocating.
    static constexpr int maxChunkSize = 256;

private:
    struct BlockSettings;
    struct ModulatedValues;
    struct ChunkKernels;
    struct FastBlockValues;
    enum class Engine { fast, reference };

    static const ChunkKernels& chooseKernels() noexcept;

    void runBlock (juce::AudioBuffer<float>&, Engine) noexcept;
    BlockSettings readBlockSettings() const noexcept;
    ModulatedValues modulatedValuesAt (const BlockSettings&, int sampleIndex) const noexcept;
    void processOpenBlock (juce::AudioBuffer<float>&, const BlockSettings&) noexcept;
    float processSample (float x, int channel, const BlockSettings&, const ModulatedValues&) noexcept;
    void applyWidth (float* left, float* right, int numSamples, const BlockSettings&) const noexcept;
    void processOpenBlockFast (juce::AudioBuffer<float>&, const BlockSettings&) noexcept;
    void processChunk (float* const out[2], int start, int length, const BlockSettings&, const FastBlockValues&) noexcept;
    void fillModulatedValues (int start, int length, const BlockSettings&) noexcept;
    void closeBlock (juce::AudioBuffer<float>&) noexcept;
    void advanceModulatorPhase (const BlockSettings&, int numSamples) noexcept;
    void resetSignalEngine (double sampleRate) noexcept;

    static constexpr double defaultSampleRate = 44100.0;

    // Signal-engine state: owned by the audio thread (and prepareToPlay, never run during a block).
    double dspSampleRate = defaultSampleRate;
    float lfoPhase = 0.0f;
    SvfState hpState[2];
    SvfState lpState[2];

    // Block values computed by the maths library, with the raw parameter value they came from.
    struct Memo
    {
        std::uint32_t keyBits = 0;
        float value = 0.0f;
        bool valid = false;
    };
    struct Memos
    {
        Memo gain, hpCoefficient, lpCoefficient, increment, braidsNormaliser;
    };
    mutable Memos memos;

    template <typename Compute>
    static float remember (Memo&, float key, Compute) noexcept;

    // Per-chunk working arrays of the fast path: the modulated values per sample index (shared by
    // both channels and the width stage) and each channel's limited input and shaped signal.
    struct Scratch
    {
        alignas (32) float lfo[maxChunkSize];
        alignas (32) float factor[maxChunkSize];
        alignas (32) float drive[maxChunkSize];
        alignas (32) float braidsNormaliser[maxChunkSize];
        alignas (32) float hpCoefficient[maxChunkSize];
        alignas (32) float lpCoefficient[maxChunkSize];
        alignas (32) float width[maxChunkSize];
        alignas (32) float dry[2][maxChunkSize];
        alignas (32) float shaped[2][maxChunkSize];
    };
    Scratch scratch;

    // The vectorisable passes of the fast path, compiled for the baseline instruction set and,
    // where the CPU has them, wider ones; chosen once at construction.
    const ChunkKernels& kernels;

    // The parameters' atomic raw values, looked up by ID once so the audio thread never hashes a
    // string. Each is read once at the start of every block.
    struct RawParameters
    {
        std::atomic<float>* hpRes; std::atomic<float>* lpRes; std::atomic<float>* motion;
        std::atomic<float>* drive; std::atomic<float>* wide; std::atomic<float>* hpFreq;
        std::atomic<float>* lpFreq; std::atomic<float>* time; std::atomic<float>* gain;
        std::atomic<float>* mix; std::atomic<float>* type; std::atomic<float>* resonator;
    };
    const RawParameters raw;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuzozodFiltersAudioProcessor)
};
