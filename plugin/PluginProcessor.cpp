#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "StateTextGuard.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace
{
    // Decimal constants of the audio path, each held as the nearest single-precision value.
    constexpr float twoPi = 6.2831855f;
    constexpr float maxCoefficient = 0.72f;
    constexpr float highPassOnAbove = 0.01f;
    constexpr float lowPassOnBelow = 21999.0f;
    constexpr float closedAtLowPassOrBelow = 200.01f;
    constexpr float closedAtHighPassOrAbove = 21999.0f;
    constexpr float modulatorActiveAbove = 0.0001f;
    constexpr float driveBypassThreshold = 0.0001f;
    constexpr float runawayDryBelow = 1.0e-7f;
    constexpr float runawayWetAbove = 0.25f;
    constexpr float slowestRateHz = 0.04f;
    constexpr float fastestRateHz = 7.0f;
    constexpr float modulationOctaves = 2.25f;
    constexpr float driveModulationDepth = 0.55f;
    constexpr float widthModulationDepth = 0.65f;
    constexpr float widthSideBoost = 2.75f;
    constexpr float widthCrossfeed = 0.35f;

    constexpr int numDriveTypes = 7;
    constexpr int cleanType = numDriveTypes - 1;

    enum ModulationTarget
    {
        targetBothFilters = 0,
        targetHighPass,
        targetLowPass,
        targetDrive,
        targetWidth
    };

    // Clamp to [lo, hi]: the upper bound first, then the lower one.
    inline float clampTo (float value, float lo, float hi) noexcept
    {
        value = std::min (hi, value);
        return value < lo ? lo : value;
    }

    inline float finiteOrZero (float value) noexcept
    {
        return std::isfinite (value) ? value : 0.0f;
    }

    // Non-finite becomes 0, anything else is clamped to [-1, 1].
    inline float limitSample (float value) noexcept
    {
        return clampTo (finiteOrZero (value), -1.0f, 1.0f);
    }

    // A choice parameter's raw value as an index, halves rounded away from zero. Non-finite and
    // absurd values are tamed first: converting them to int would be undefined behaviour.
    inline int roundChoiceIndex (float rawValue) noexcept
    {
        constexpr float farOutside = 1024.0f;
        return (int) std::round (clampTo (finiteOrZero (rawValue), -farOutside, farOutside));
    }

    // Triangle from -1 at phase 0 up to +1 at half a cycle and back, for a cycle fraction in [0, 1).
    // Both slopes are computed and one is selected, so that a loop over many fractions needs no branch.
    inline float triangleAt (float cycleFraction) noexcept
    {
        const float rising = cycleFraction * 4.0f + (-1.0f);
        const float falling = cycleFraction * (-4.0f) + 3.0f;
        return cycleFraction < 0.5f ? rising : falling;
    }

    // Bring an advanced phase back into [0, 2 pi). A few subtractions cover every real host; a
    // phase that is still out of range after them (a rate far below audio rates makes the
    // increment enormous) is reduced in one step, so the loop never runs away.
    inline float wrapPhase (float phase) noexcept
    {
        constexpr int maxSubtractions = 16;

        if (! std::isfinite (phase))
            return 0.0f;

        for (int i = 0; i < maxSubtractions && phase >= twoPi; ++i)
            phase += -twoPi;

        if (phase >= twoPi)
            phase = std::fmod (phase, twoPi);

        return phase >= 0.0f && phase < twoPi ? phase : 0.0f;
    }

    // The modulator's value at a sample index of the block: a triangle of the cycle fraction,
    // signed by the polarity and scaled by the depth. A function of the start phase and the index
    // alone, so both channels and the width stage see the same value at the same index.
    forcedinline float modulatorValue (int sampleIndex, float increment, float startPhase,
                                       float polarity, float depth) noexcept
    {
        float cycle = ((float) sampleIndex * increment + startPhase) / twoPi;
        cycle = cycle - std::floor (cycle);
        return (triangleAt (cycle) * polarity) * depth;
    }

    forcedinline float modulatedDrive (float lfo, float drive) noexcept
    {
        return clampTo (lfo * driveModulationDepth + drive, 0.0f, 1.0f);
    }

    forcedinline float modulatedWidth (float lfo, float wide) noexcept
    {
        return clampTo (lfo * widthModulationDepth + wide, 0.0f, 1.0f);
    }

    // Mid/side width for one sample index: the side signal is raised and each output loses a
    // share of the opposite channel, so the image widens while a centred signal drops a little.
    // This form takes a pair that is limited already.
    forcedinline void widenLimitedPair (float& left, float& right, float w) noexcept
    {
        const float sideGain = w * widthSideBoost + 1.0f;
        const float cross = w * widthCrossfeed;
        const float l = left;
        const float r = right;
        const float mid = (l + r) * 0.5f;
        const float side = ((l - r) * 0.5f) * sideGain;
        left = limitSample ((mid + side) - r * cross);
        right = limitSample ((mid - side) - l * cross);
    }

    forcedinline void widenPair (float& left, float& right, float w) noexcept
    {
        left = limitSample (left);
        right = limitSample (right);
        widenLimitedPair (left, right, w);
    }

    // The drive curves, written so that a loop over a block can run them in vector registers:
    // every value is computed unconditionally and then selected, never computed under a branch.
    forcedinline float softClipCurve (float x) noexcept
    {
        x = clampTo (finiteOrZero (x), -4.0f, 4.0f);
        return (x * x + 27.0f) * x / (9.0f * x * x + 27.0f);
    }

    forcedinline float plaitsOverdrive (float x, float d) noexcept
    {
        const float u = x * (d * 9.0f + 1.0f) + 0.12f * d;
        return (d * (-0.18f) + 1.0f) * softClipCurve (u);
    }

    forcedinline float warpsDriveCurve (float x, float d) noexcept
    {
        constexpr float baseGain = 0.33f;
        const float d2 = d * d;
        const float h = 0.5f * d;
        const float a = (d2 * d2 * d * 24.0f - h) * d2 + h;
        const float b = finiteOrZero ((a - baseGain) * ((2.0f - d) * d) + baseGain);
        const float s = softClipCurve (b);
        const float inverse = 1.0f / s;
        const float normaliser = s > driveBypassThreshold ? inverse : 1.0f;
        const float p = (a + baseGain) * x;
        return (normaliser * softClipCurve (p) - p) * d + p;
    }

    // Wave folder: the driven signal, offset by 3, folded with a period of 4 into [-1, 1]. The
    // remainder function is a parameter so that a block loop can use an exact vectorisable one.
    template <typename Remainder>
    forcedinline float warpsFoldCurve (float x, float d, Remainder remainderOfFour) noexcept
    {
        x = clampTo (finiteOrZero (x), -4.0f, 4.0f);
        const float u = (7.0f * d + 1.0f) * x + 3.0f;
        float v = remainderOfFour (u) - 2.0f;
        const float fromTop = 2.0f - v;
        v = v > 1.0f ? fromTop : v;
        const float fromBottom = -2.0f - v;
        return (d * (-0.35f) + 1.0f) * softClipCurve (v < -1.0f ? fromBottom : v);
    }

    // fmodf (u, 4) for |u| < 2^24, exactly: u / 4 is exact, the truncated quotient fits an int,
    // and u - 4 t is a multiple of u's spacing smaller than |u|, so it is representable. The
    // folder's argument stays within [-5, 11]. (A zero remainder of a negative u comes out as +0
    // instead of -0, which the folder's following "- 2" cannot tell apart.)
    forcedinline float remainderOfFourInRange (float u) noexcept
    {
        return u - 4.0f * (float) (int) (u * 0.25f);
    }

    forcedinline float vcfClip (float x, float d) noexcept
    {
        const float g = d * 4.5f + 1.0f;
        return clampTo (x * g, -0.95f, 0.95f) / g;
    }

    forcedinline float plaitsShape (float x, float d) noexcept
    {
        const float u = d * (x - x * x * x) * 1.4f + x;
        return softClipCurve (u);
    }

    // One step of the two-integrator state-variable filter on its two memories, for a limited
    // input x, a coefficient g in [0, 0.72] and a damping q.
    forcedinline float filterStep (float& low, float& band, float x, float g, float q, bool highPass) noexcept
    {
        constexpr float memoryLimit = 2.0f;
        const float b = band;

        low = clampTo (finiteOrZero (g * b + low), -memoryLimit, memoryLimit);
        const float hp = (x - b * q) - low;
        band = clampTo (finiteOrZero (g * hp + b), -memoryLimit, memoryLimit);

        return highPass ? limitSample (hp) : clampTo (low, -1.0f, 1.0f);
    }

    forcedinline float braidsGain (float d) noexcept { return d * 6.0f + 1.0f; }

    forcedinline int limitDriveType (int type) noexcept { return type < 0 ? 0 : std::min (type, cleanType); }

    std::unique_ptr<juce::AudioParameterFloat> makeUnitParameter (const char* id, const char* name,
                                                                  float minimum, float maximum, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                            minimum, maximum, defaultValue);
    }

    std::unique_ptr<juce::AudioParameterFloat> makeLabelledParameter (const char* id, const char* name,
                                                                      juce::NormalisableRange<float> range,
                                                                      float defaultValue, const char* label)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                            juce::AudioParameterFloatAttributes().withLabel (label));
    }

    // Frequency knobs spend most of their travel low down, where the ear is most sensitive.
    constexpr float frequencyInterval = 0.1f;
    constexpr float frequencySkew = 0.35f;
}

//==============================================================================
// Block values: every parameter read once, and everything that depends only on them, computed
// once per block. They hold for the whole block; nothing is smoothed between blocks.
struct DuzozodFiltersAudioProcessor::BlockSettings
{
    float hpFreq, lpFreq, hpRes, lpRes, drive, mix, wide, motion;
    int type, target;
    float gain;
    bool highPassOn, lowPassOn, closed;
    float hpCoefficient, lpCoefficient;

    bool modulatorOn;
    float depth, polarity, increment, startPhase;
};

// What the modulator hands one sample index: the drive and both coefficients to use, and the
// triangle itself for the width stage.
struct DuzozodFiltersAudioProcessor::ModulatedValues
{
    float drive, hpCoefficient, lpCoefficient, lfo;
};

//==============================================================================
DuzozodFiltersAudioProcessor::DuzozodFiltersAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      kernels (chooseKernels()),
      raw { parameters.getRawParameterValue (ParamID::hpRes), parameters.getRawParameterValue (ParamID::lpRes),
            parameters.getRawParameterValue (ParamID::motion), parameters.getRawParameterValue (ParamID::drive),
            parameters.getRawParameterValue (ParamID::wide), parameters.getRawParameterValue (ParamID::hpFreq),
            parameters.getRawParameterValue (ParamID::lpFreq), parameters.getRawParameterValue (ParamID::time),
            parameters.getRawParameterValue (ParamID::gain), parameters.getRawParameterValue (ParamID::mix),
            parameters.getRawParameterValue (ParamID::type), parameters.getRawParameterValue (ParamID::resonator) }
{
    resetSignalEngine (defaultSampleRate);
}

DuzozodFiltersAudioProcessor::~DuzozodFiltersAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout DuzozodFiltersAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (makeUnitParameter (ParamID::hpRes, "HP RES", 0.0f, 1.0f, 0.0f));
    params.push_back (makeUnitParameter (ParamID::lpRes, "LP RES", 0.0f, 1.0f, 0.0f));
    params.push_back (makeUnitParameter (ParamID::motion, "MOTION", -1.0f, 1.0f, 0.0f));
    params.push_back (makeUnitParameter (ParamID::drive, "DRIVE", 0.0f, 1.0f, 0.0f));
    params.push_back (makeUnitParameter (ParamID::wide, "WIDE", 0.0f, 1.0f, 0.0f));
    params.push_back (makeLabelledParameter (ParamID::hpFreq, "HP FREQ",
                                             { 0.0f, 22000.0f, frequencyInterval, frequencySkew, false }, 0.0f, "Hz"));
    params.push_back (makeLabelledParameter (ParamID::lpFreq, "LP FREQ",
                                             { 200.0f, 22000.0f, frequencyInterval, frequencySkew, false }, 22000.0f, "Hz"));
    params.push_back (makeUnitParameter (ParamID::time, "TIME", -1.0f, 1.0f, 0.0f));
    params.push_back (makeLabelledParameter (ParamID::gain, "GAIN", { -18.0f, 18.0f, 0.01f, 1.0f, false }, 0.0f, "dB"));
    params.push_back (makeUnitParameter (ParamID::mix, "MIX", 0.0f, 1.0f, 1.0f));
    params.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParamID::type, 1 }, "TYPE",
        juce::StringArray { "Braids Overdrive", "Plaits Overdrive", "Warps Saturation", "Warps Fold",
                            "VCF Clip", "Plaits Shape", "Clean" },
        0));
    params.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParamID::resonator, 1 }, "LFO",
        juce::StringArray { "Radizaz", "HP Freq", "LP Freq", "Drive", "Wide" },
        0));

    return { params.begin(), params.end() };
}

//==============================================================================
const juce::String DuzozodFiltersAudioProcessor::getName() const { return "Duzozod Radizaz"; }
double DuzozodFiltersAudioProcessor::getTailLengthSeconds() const { return 0.25; }
bool DuzozodFiltersAudioProcessor::acceptsMidi() const { return false; }
bool DuzozodFiltersAudioProcessor::producesMidi() const { return false; }
bool DuzozodFiltersAudioProcessor::isMidiEffect() const { return false; }
bool DuzozodFiltersAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* DuzozodFiltersAudioProcessor::createEditor()
{
    return new DuzozodFiltersAudioProcessorEditor (*this);
}

int DuzozodFiltersAudioProcessor::getNumPrograms() { return 1; }
int DuzozodFiltersAudioProcessor::getCurrentProgram() { return 0; }
void DuzozodFiltersAudioProcessor::setCurrentProgram (int) {}
const juce::String DuzozodFiltersAudioProcessor::getProgramName (int) { return {}; }
void DuzozodFiltersAudioProcessor::changeProgramName (int, const juce::String&) {}

bool DuzozodFiltersAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    if (input != output)
        return false;

    return output == juce::AudioChannelSet::stereo();
}

//==============================================================================
void DuzozodFiltersAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // Also refuses NaN (the comparison is false for it) and infinity, which would leave the
    // engine's state non-finite.
    resetSignalEngine (sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : defaultSampleRate);
}

void DuzozodFiltersAudioProcessor::resetSignalEngine (double sampleRate) noexcept
{
    memos = {};
    dspSampleRate = sampleRate;
    lfoPhase = 0.0f;
    for (auto& s : hpState) s.reset();
    for (auto& s : lpState) s.reset();
}

void DuzozodFiltersAudioProcessor::releaseResources() {}

DuzozodFiltersAudioProcessor::EngineSnapshot DuzozodFiltersAudioProcessor::engineSnapshot() const noexcept
{
    return { dspSampleRate, lfoPhase, { hpState[0], hpState[1] }, { lpState[0], lpState[1] } };
}

//==============================================================================
// The audio callback. Channels 0 and 1 run through the per-sample chain with their own filter
// memories, sharing every block value and the modulator; the width stage works on both together.
// The fast engine computes exactly what the per-sample reference engine does, in vector passes.
void DuzozodFiltersAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, Engine::fast);
}

void DuzozodFiltersAudioProcessor::processBlockReference (juce::AudioBuffer<float>& buffer) noexcept
{
    runBlock (buffer, Engine::reference);
}

void DuzozodFiltersAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer, Engine engine) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples < 1)
        return;

    const auto block = readBlockSettings();
    const bool fast = engine == Engine::fast;

    if (block.closed)
        closeBlock (buffer);
    else if (fast)
        processOpenBlockFast (buffer, block);
    else
        processOpenBlock (buffer, block);

    advanceModulatorPhase (block, numSamples);

    // The fast path widens each chunk as it goes, and skips the stage for a closed block: it maps
    // a silent pair (+0, +0) to (+0, +0) at every width, a non-finite one included.
    if (! fast && (block.wide > 0.0f || (block.modulatorOn && block.target == targetWidth)))
        applyWidth (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples, block);

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

// A block value that the maths library computes from one parameter: recomputed only when that
// parameter's raw value has changed (bit for bit) since the block that last computed it, which
// spares small blocks most of their fixed cost. The functions are deterministic, so the value is
// the same either way. prepareToPlay forgets everything (the sample rate enters some of them).
template <typename Compute>
float DuzozodFiltersAudioProcessor::remember (Memo& memo, float key, Compute compute) noexcept
{
    std::uint32_t keyBits;
    std::memcpy (&keyBits, &key, sizeof key);

    if (! memo.valid || memo.keyBits != keyBits)
        memo = { keyBits, compute (key), true };

    return memo.value;
}

DuzozodFiltersAudioProcessor::BlockSettings DuzozodFiltersAudioProcessor::readBlockSettings() const noexcept
{
    BlockSettings b {};
    const float fs = (float) dspSampleRate;

    b.hpFreq = raw.hpFreq->load();
    b.lpFreq = raw.lpFreq->load();
    b.hpRes = raw.hpRes->load();
    b.lpRes = raw.lpRes->load();
    b.drive = raw.drive->load();
    b.mix = raw.mix->load();
    b.wide = raw.wide->load();
    b.motion = raw.motion->load();
    b.type = roundChoiceIndex (raw.type->load());
    b.target = roundChoiceIndex (raw.resonator->load());
    b.gain = remember (memos.gain, raw.gain->load(), [] (float db) { return std::pow (10.0f, db / 20.0f); });

    b.highPassOn = b.hpFreq > highPassOnAbove;
    b.lowPassOn = b.lpFreq < lowPassOnBelow;
    b.closed = b.lpFreq <= closedAtLowPassOrBelow || b.hpFreq >= closedAtHighPassOrAbove;
    const auto coefficientAt = [fs] (float hz) { return filterCoefficient (hz, fs); };
    b.hpCoefficient = b.highPassOn ? remember (memos.hpCoefficient, b.hpFreq, coefficientAt) : 0.0f;
    b.lpCoefficient = b.lowPassOn ? remember (memos.lpCoefficient, b.lpFreq, coefficientAt) : 0.0f;

    b.depth = std::abs (b.motion);
    b.polarity = b.motion < 0.0f ? -1.0f : 1.0f;
    b.modulatorOn = b.depth > modulatorActiveAbove;
    b.increment = remember (memos.increment, raw.time->load(), [fs] (float time)
    {
        const float rate = mapFrequency (normaliseRange (time, -1.0f, 1.0f), slowestRateHz, fastestRateHz);
        return rate * twoPi / fs;
    });
    b.startPhase = lfoPhase;
    return b;
}

DuzozodFiltersAudioProcessor::ModulatedValues
DuzozodFiltersAudioProcessor::modulatedValuesAt (const BlockSettings& b, int sampleIndex) const noexcept
{
    ModulatedValues v { b.drive, b.hpCoefficient, b.lpCoefficient, 0.0f };

    if (! b.modulatorOn)
        return v;

    v.lfo = modulatorValue (sampleIndex, b.increment, b.startPhase, b.polarity, b.depth);

    const float factor = std::exp2 (v.lfo * modulationOctaves);
    const bool moveHighPass = b.target == targetBothFilters || b.target == targetHighPass;
    const bool moveLowPass = b.target == targetBothFilters || b.target == targetLowPass;

    if (moveHighPass && b.highPassOn)
        v.hpCoefficient = clampTo (b.hpCoefficient * factor, 0.0f, maxCoefficient);
    if (moveLowPass && b.lowPassOn)
        v.lpCoefficient = clampTo (b.lpCoefficient / factor, 0.0f, maxCoefficient);
    if (b.target == targetDrive)
        v.drive = modulatedDrive (v.lfo, b.drive);

    return v;
}

void DuzozodFiltersAudioProcessor::processOpenBlock (juce::AudioBuffer<float>& buffer, const BlockSettings& b) noexcept
{
    const int numSamples = buffer.getNumSamples();

    for (int channel = 0; channel < 2; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = processSample (samples[i], channel, b, modulatedValuesAt (b, i));
    }
}

float DuzozodFiltersAudioProcessor::processSample (float x, int channel, const BlockSettings& b,
                                                   const ModulatedValues& v) noexcept
{
    const float dry = limitSample (x);
    float s = foldTypeProcess (b.gain * dry, v.drive, b.type);

    if (b.highPassOn)
        s = hpState[channel].process (s, v.hpCoefficient, b.hpRes, true);
    if (b.lowPassOn)
        s = lpState[channel].process (s, v.lpCoefficient, b.lpRes, false);

    float wet = limitSample (s);

    // A silent input cannot legitimately produce a loud output: the filters are ringing on their
    // own (or the shaper's offset is leaking), so their memories are cleared.
    if (std::abs (dry) < runawayDryBelow && std::abs (wet) > runawayWetAbove)
    {
        hpState[channel].reset();
        lpState[channel].reset();
        wet = 0.0f;
    }

    return limitSample ((wet - dry) * b.mix + dry);
}

void DuzozodFiltersAudioProcessor::closeBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    buffer.clear (0, 0, buffer.getNumSamples());
    buffer.clear (1, 0, buffer.getNumSamples());
    for (auto& s : hpState) s.reset();
    for (auto& s : lpState) s.reset();
}

void DuzozodFiltersAudioProcessor::advanceModulatorPhase (const BlockSettings& b, int numSamples) noexcept
{
    if (b.modulatorOn)
        lfoPhase = wrapPhase ((float) numSamples * b.increment + lfoPhase);
}

void DuzozodFiltersAudioProcessor::applyWidth (float* left, float* right, int numSamples,
                                               const BlockSettings& b) const noexcept
{
    const bool modulated = b.modulatorOn && b.target == targetWidth;

    for (int i = 0; i < numSamples; ++i)
        widenPair (left[i], right[i], modulated ? modulatedWidth (modulatedValuesAt (b, i).lfo, b.wide) : b.wide);
}

//==============================================================================
// The fast path. It produces what the per-sample chain above produces, sample for sample, but
// arranges the work differently: the block is taken in chunks; per chunk, everything that does
// not depend on the filter memories (the modulator's values, shared by both channels and the width
// stage, and the memoryless drive stage) runs over the whole chunk in loops the compiler turns
// into vector code; then the two channels' filter recursions run interleaved, so that the
// processor overlaps their independent dependency chains; the width stage follows per chunk.
namespace
{
    // tanh for the block loops, which cannot call the C library's tanhf per sample without losing
    // most of their speed. It follows the library's own recipe step for step in single precision
    // (from t = e^(2|y|) - 1 above |y| = 1, t = e^(-2|y|) - 1 below), with t computed in double
    // precision and rounded once. Only where the library's single-precision e^x - 1 is itself off
    // by a unit in the last place (a few inputs in a thousand) can the two differ; the tests
    // measure by how much.
    constexpr double log2e = 1.4426950408889634;
    constexpr double roundingShift = 6755399441055744.0;      // 1.5 * 2^52: adding it rounds to an integer
    constexpr double expArgumentLimit = 64.0;                 // far beyond what the curve sees (|x| <= 14)

    // Taylor coefficients of 2^f = e^(f ln 2), f in [-0.5, 0.5]; the first term left out is below
    // 1e-11, far below the 6e-8 relative rounding step of a float.
    constexpr double exp2Coefficient (int n)
    {
        double c = 1.0;
        for (int k = 1; k <= n; ++k)
            c = c * 0.69314718055994531 / (double) k;
        return c;
    }

    // 2^f - 1 for f in [-0.5, 0.5], without the cancellation that subtracting 1 from 2^f would
    // suffer near f = 0.
    forcedinline double exp2MinusOneOfFraction (double f) noexcept
    {
        double q = exp2Coefficient (9);
        q = q * f + exp2Coefficient (8);
        q = q * f + exp2Coefficient (7);
        q = q * f + exp2Coefficient (6);
        q = q * f + exp2Coefficient (5);
        q = q * f + exp2Coefficient (4);
        q = q * f + exp2Coefficient (3);
        q = q * f + exp2Coefficient (2);
        q = q * f + exp2Coefficient (1);
        return q * f;
    }

    // p * 2^k, for the integer k that t rounded to: the low bits of t + roundingShift hold k.
    forcedinline double scaleByRoundedPower (double p, double shifted) noexcept
    {
        std::uint64_t pBits, shiftedBits, shiftBits;
        std::memcpy (&pBits, &p, sizeof p);
        std::memcpy (&shiftedBits, &shifted, sizeof shifted);
        std::memcpy (&shiftBits, &roundingShift, sizeof roundingShift);
        pBits += (shiftedBits - shiftBits) << 52;
        std::memcpy (&p, &pBits, sizeof p);
        return p;
    }

    // 2^t for |t| up to about 1000, as 2^k * 2^f with k the nearest integer and f in [-0.5, 0.5].
    forcedinline double exp2Double (double t) noexcept
    {
        const double shifted = t + roundingShift;
        const double f = t - (shifted - roundingShift);
        return scaleByRoundedPower (exp2MinusOneOfFraction (f) + 1.0, shifted);
    }

    // e^a - 1 = 2^t - 1. Near zero (t rounding to 0) it comes straight from the fraction's
    // polynomial, so small arguments lose no precision.
    forcedinline double expMinusOneDouble (double a) noexcept
    {
        const double t = std::min (expArgumentLimit, std::max (-expArgumentLimit, a * log2e));
        const double shifted = t + roundingShift;
        const double k = shifted - roundingShift;
        const double fractionPart = exp2MinusOneOfFraction (t - k);
        const double scaled = scaleByRoundedPower (fractionPart + 1.0, shifted) - 1.0;
        return k == 0.0 ? fractionPart : scaled;
    }

    forcedinline float blockTanh (float y) noexcept
    {
        const float magnitude = std::abs (y);
        const bool large = magnitude >= 1.0f;
        const float t = (float) expMinusOneDouble ((double) (large ? 2.0f * magnitude : -2.0f * magnitude));
        // 1 - 2 / (t + 2) above, -t / (t + 2) below: one division serves both.
        const float quotient = (large ? 2.0f : -t) / (t + 2.0f);
        const float z = magnitude >= 9.0f ? 1.0f : (large ? 1.0f - quotient : quotient);
        return std::copysign (z, y); // a zero y gives t = -0, quotient +0: the zero keeps y's sign
    }

    // The drive stage's block values: the limited type and drive, and the normaliser of the tanh
    // curve, computed once per block unless the modulator moves the drive sample by sample.
    struct ShaperPass
    {
        int type;
        float gain;
        float drive;
        float braidsNormaliser;
        const float* driveAt;            // per-sample drive amounts, or nullptr when the drive is fixed
        const float* braidsNormaliserAt; // with them, the tanh curve's normaliser per sample
    };

    template <int type, bool perSampleDrive>
    forcedinline void shapeLoop (const ShaperPass& pass, const float* input, float* dry, float* shaped, int length) noexcept
    {
        for (int i = 0; i < length; ++i)
        {
            const float limited = limitSample (input[i]);
            dry[i] = limited;
            const float x = limitSample (pass.gain * limited);
            const float d = perSampleDrive ? clampTo (finiteOrZero (pass.driveAt[i]), 0.0f, 1.0f) : pass.drive;
            float y;

            if constexpr (type == 0)
                y = blockTanh (x * braidsGain (d)) / (perSampleDrive ? pass.braidsNormaliserAt[i] : pass.braidsNormaliser);
            else if constexpr (type == 1)
                y = plaitsOverdrive (x, d);
            else if constexpr (type == 2)
                y = warpsDriveCurve (x, d);
            else if constexpr (type == 3)
                y = warpsFoldCurve (x, d, remainderOfFourInRange);
            else if constexpr (type == 4)
                y = vcfClip (x, d);
            else if constexpr (type == 5)
                y = plaitsShape (x, d);
            else
                y = x;

            // Whatever comes next (either filter, or the wet value itself) limits the shaped
            // sample first; limiting it here, in vector form, spares the serial loop that work.
            shaped[i] = limitSample (d > driveBypassThreshold ? y : x);
        }
    }

    template <bool perSampleDrive>
    forcedinline void shapeByType (const ShaperPass& pass, const float* input, float* dry, float* shaped, int length) noexcept
    {
        switch (pass.type)
        {
            case 0:  shapeLoop<0, perSampleDrive> (pass, input, dry, shaped, length); break;
            case 1:  shapeLoop<1, perSampleDrive> (pass, input, dry, shaped, length); break;
            case 2:  shapeLoop<2, perSampleDrive> (pass, input, dry, shaped, length); break;
            case 3:  shapeLoop<3, perSampleDrive> (pass, input, dry, shaped, length); break;
            case 4:  shapeLoop<4, perSampleDrive> (pass, input, dry, shaped, length); break;
            case 5:  shapeLoop<5, perSampleDrive> (pass, input, dry, shaped, length); break;
            default: shapeLoop<cleanType, perSampleDrive> (pass, input, dry, shaped, length); break;
        }
    }

    forcedinline void shapeBody (const ShaperPass& pass, const float* input, float* dry, float* shaped, int length) noexcept
    {
        if (pass.driveAt != nullptr)
            shapeByType<true> (pass, input, dry, shaped, length);
        else
            shapeByType<false> (pass, input, dry, shaped, length);
    }

    forcedinline void modulatorBody (float* lfo, int start, int length, float increment, float startPhase,
                                     float polarity, float depth) noexcept
    {
        for (int i = 0; i < length; ++i)
            lfo[i] = modulatorValue (start + i, increment, startPhase, polarity, depth);
    }

    // The factor 2^(2.25 lfo) by which the modulator moves the filter coefficients, per sample
    // index, exactly as the C library's exp2f gives it. The power is computed in double precision
    // (relative error about 2e-11) and rounded to float. Wherever a band of a billionth either side
    // of it rounds to one float, the exact power, being inside the band, is at least that far from
    // a rounding boundary, so a correctly rounded exp2f returns that float too (and the library's,
    // at most 0.502 units in the last place off, can only round differently much closer to a
    // boundary). Elsewhere, and for NaN, the factor is left as NaN for the caller to fill in with
    // the library's own exp2f: a handful of indices in a thousand.
    forcedinline void powersOfTwoBody (const float* lfo, float* factor, int length) noexcept
    {
        constexpr double band = 1.0e-9;
        constexpr double beyondFloatRange = 200.0; // 2^200 rounds to infinity as a float, 2^-200 to 0

        for (int i = 0; i < length; ++i)
        {
            const double exponent = (double) (lfo[i] * modulationOctaves);
            const double power = exp2Double (std::min (beyondFloatRange, std::max (-beyondFloatRange, exponent)));
            const float below = (float) (power * (1.0 - band));
            const float above = (float) (power * (1.0 + band));
            // A NaN exponent gives a settled-looking 0 from the clamp; it is sent to the library too.
            const float settled = below == above ? below : std::numeric_limits<float>::quiet_NaN();
            factor[i] = exponent == exponent ? settled : exponent;
        }
    }

    // The modulated drive per sample index, and (for the tanh curve, when braidsNormaliserAt is
    // given) its normaliser, shared by both channels. The drive comes out limited to [0, 1]
    // already, as the drive stage would limit it.
    forcedinline void driveBody (const float* lfo, float drive, float* driveAt, float* braidsNormaliserAt, int length) noexcept
    {
        for (int i = 0; i < length; ++i)
            driveAt[i] = modulatedDrive (lfo[i], drive);

        if (braidsNormaliserAt != nullptr)
            for (int i = 0; i < length; ++i)
                braidsNormaliserAt[i] = blockTanh (braidsGain (driveAt[i]));
    }

    // The width stage over a chunk that the mix has just written, limited.
    forcedinline void widenBody (float* left, float* right, const float* widthAt, float width, int length) noexcept
    {
        if (widthAt != nullptr)
            for (int i = 0; i < length; ++i)
                widenLimitedPair (left[i], right[i], widthAt[i]);
        else
            for (int i = 0; i < length; ++i)
                widenLimitedPair (left[i], right[i], width);
    }

    // A left and a right value handled together: in the two low lanes of an SSE register on
    // x86-64 (SSE2 is part of its baseline), as two plain floats elsewhere. The operations keep
    // the scalar semantics of the audio path: clamp takes the upper bound first, then the lower
    // one; limit turns non-finite values into 0 before clamping to [-1, 1].
   #if defined (__SSE2__) || defined (_M_X64)
    struct StereoPair
    {
        __m128 v;

        StereoPair (__m128 value) noexcept : v (value) {}
        StereoPair (float l, float r) noexcept : v (_mm_setr_ps (l, r, 0.0f, 0.0f)) {}

        static StereoPair broadcast (float x) noexcept { return _mm_set1_ps (x); }
        static StereoPair one() noexcept { return broadcast (1.0f); }
        static StereoPair load (const float* l, const float* r) noexcept { return _mm_unpacklo_ps (_mm_load_ss (l), _mm_load_ss (r)); }
        void store (float* l, float* r) const noexcept
        {
            _mm_store_ss (l, v);
            _mm_store_ss (r, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        float left() const noexcept { return _mm_cvtss_f32 (v); }
        float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }

        friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return _mm_add_ps (a.v, b.v); }
        friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return _mm_sub_ps (a.v, b.v); }
        friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return _mm_mul_ps (a.v, b.v); }
        StereoPair operator-() const noexcept { return _mm_xor_ps (v, _mm_set1_ps (-0.0f)); }

        static StereoPair abs (StereoPair a) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), a.v); }

        // _mm_min_ps (a, b) is a < b ? a : b, so min (value, hi) is std::min (hi, value), NaN giving
        // hi; after it the value is never NaN, and max (value, lo) is value < lo ? lo : value.
        static StereoPair clamp (StereoPair a, StereoPair lo, StereoPair hi) noexcept
        {
            return _mm_max_ps (_mm_min_ps (a.v, hi.v), lo.v);
        }

        static StereoPair finiteOrZero (StereoPair a) noexcept
        {
            return _mm_and_ps (a.v, _mm_cmple_ps (abs (a).v, _mm_set1_ps (std::numeric_limits<float>::max())));
        }

        static StereoPair limit (StereoPair a) noexcept { return clamp (finiteOrZero (a), -one(), one()); }

        struct Mask
        {
            __m128 m;
            Mask operator& (Mask o) const noexcept { return { _mm_and_ps (m, o.m) }; }
            Mask operator| (Mask o) const noexcept { return { _mm_or_ps (m, o.m) }; }
        };
        static Mask lessThan (StereoPair a, StereoPair b) noexcept { return { _mm_cmplt_ps (a.v, b.v) }; }
        static bool any (Mask m) noexcept { return (_mm_movemask_ps (m.m) & 3) != 0; }
        static StereoPair clearWhere (Mask m, StereoPair a) noexcept { return _mm_andnot_ps (m.m, a.v); }
    };
   #else
    struct StereoPair
    {
        float l, r;

        static StereoPair broadcast (float x) noexcept { return { x, x }; }
        static StereoPair one() noexcept { return broadcast (1.0f); }
        static StereoPair load (const float* left, const float* right) noexcept { return { *left, *right }; }
        void store (float* left, float* right) const noexcept { *left = l; *right = r; }
        float left() const noexcept { return l; }
        float right() const noexcept { return r; }

        friend StereoPair operator+ (StereoPair a, StereoPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
        friend StereoPair operator- (StereoPair a, StereoPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
        friend StereoPair operator* (StereoPair a, StereoPair b) noexcept { return { a.l * b.l, a.r * b.r }; }
        StereoPair operator-() const noexcept { return { -l, -r }; }

        static StereoPair abs (StereoPair a) noexcept { return { std::abs (a.l), std::abs (a.r) }; }
        static StereoPair clamp (StereoPair a, StereoPair lo, StereoPair hi) noexcept
        {
            return { clampTo (a.l, lo.l, hi.l), clampTo (a.r, lo.r, hi.r) };
        }
        static StereoPair limit (StereoPair a) noexcept { return { limitSample (a.l), limitSample (a.r) }; }

        struct Mask
        {
            bool l, r;
            Mask operator& (Mask o) const noexcept { return { l && o.l, r && o.r }; }
            Mask operator| (Mask o) const noexcept { return { l || o.l, r || o.r }; }
        };
        static Mask lessThan (StereoPair a, StereoPair b) noexcept { return { a.l < b.l, a.r < b.r }; }
        static bool any (Mask m) noexcept { return m.l || m.r; }
        static StereoPair clearWhere (Mask m, StereoPair a) noexcept { return { m.l ? 0.0f : a.l, m.r ? 0.0f : a.r }; }
    };
   #endif

    // Both channels' filters, the runaway guard and the mix, one sample index at a time, with the
    // two channels side by side in one StereoPair: they share the coefficients and have no data in
    // common, so their recursions advance together instead of one after the other.
    struct FilterPass
    {
        const float* dry[2];
        const float* shaped[2];
        const float* hpCoefficient;
        const float* lpCoefficient;
        float hpDamping, lpDamping, mix;
        float* out[2];
        DuzozodFiltersAudioProcessor::SvfState* hp; // both channels' memories, updated in place
        DuzozodFiltersAudioProcessor::SvfState* lp;
    };

    // The filter step on both channels. It leaves out the non-finite checks of filterStep: every
    // operand is finite and bounded (input limited, coefficient clamped to [0, 0.72], damping
    // within [0.05, 1.95], memories within [-2, 2]), so no product or sum can overflow and the
    // checks could never fire. And it takes the memories' clamp to [-2, 2] out of the chain that
    // each sample waits on: the step is computed unclamped first, and only when a memory has gone
    // beyond the limit (rare: a loud, strongly resonant signal) is it computed again with the
    // clamps. Within the limits the clamps change nothing, so the results are the same.
    forcedinline StereoPair filterPairStep (StereoPair& low, StereoPair& band, StereoPair x, StereoPair g, StereoPair q) noexcept
    {
        using P = StereoPair;
        const P memoryLimit = P::broadcast (2.0f);
        const P previousBand = band;
        const P input = x - previousBand * q;

        const P freeLow = g * previousBand + low;
        const P freeHp = input - freeLow;
        const P freeBand = g * freeHp + previousBand;

        if (! P::any (P::lessThan (memoryLimit, P::abs (freeLow)) | P::lessThan (memoryLimit, P::abs (freeBand))))
        {
            low = freeLow;
            band = freeBand;
            return freeHp;
        }

        low = P::clamp (freeLow, -memoryLimit, memoryLimit);
        const P hp = input - low;
        band = P::clamp (g * hp + previousBand, -memoryLimit, memoryLimit);
        return hp;
    }

    template <bool highPassOn, bool lowPassOn>
    forcedinline void filtersLoop (const FilterPass& pass, int length) noexcept
    {
        using P = StereoPair;
        const P hpDamping = P::broadcast (pass.hpDamping);
        const P lpDamping = P::broadcast (pass.lpDamping);
        const P mix = P::broadcast (pass.mix);

        P hpLow { pass.hp[0].low, pass.hp[1].low }, hpBand { pass.hp[0].band, pass.hp[1].band };
        P lpLow { pass.lp[0].low, pass.lp[1].low }, lpBand { pass.lp[0].band, pass.lp[1].band };

        for (int i = 0; i < length; ++i)
        {
            const P dry = P::load (pass.dry[0] + i, pass.dry[1] + i);
            P s = P::load (pass.shaped[0] + i, pass.shaped[1] + i);

            // s is limited at every point (the shaped sample on entry, then each filter's output),
            // so the limits that the per-sample chain applies again here would change nothing.
            if constexpr (highPassOn)
                s = P::limit (filterPairStep (hpLow, hpBand, s, P::broadcast (pass.hpCoefficient[i]), hpDamping));
            if constexpr (lowPassOn)
            {
                filterPairStep (lpLow, lpBand, s, P::broadcast (pass.lpCoefficient[i]), lpDamping);
                s = P::clamp (lpLow, -P::one(), P::one());
            }

            P wet = s;

            // A silent input cannot legitimately produce a loud output: the filters are ringing on
            // their own (or the shaper's offset is leaking), so that channel's memories are cleared.
            const auto runaway = P::lessThan (P::abs (dry), P::broadcast (runawayDryBelow))
                               & P::lessThan (P::broadcast (runawayWetAbove), P::abs (wet));
            if (P::any (runaway))
            {
                hpLow = P::clearWhere (runaway, hpLow);
                hpBand = P::clearWhere (runaway, hpBand);
                lpLow = P::clearWhere (runaway, lpLow);
                lpBand = P::clearWhere (runaway, lpBand);
                wet = P::clearWhere (runaway, wet);
            }

            P::limit ((wet - dry) * mix + dry).store (pass.out[0] + i, pass.out[1] + i);
        }

        pass.hp[0] = { hpLow.left(), hpBand.left() };
        pass.hp[1] = { hpLow.right(), hpBand.right() };
        pass.lp[0] = { lpLow.left(), lpBand.left() };
        pass.lp[1] = { lpLow.right(), lpBand.right() };
    }

    forcedinline void filtersBody (const FilterPass& pass, bool highPassOn, bool lowPassOn, int length) noexcept
    {
        if (highPassOn && lowPassOn)
            filtersLoop<true, true> (pass, length);
        else if (highPassOn)
            filtersLoop<true, false> (pass, length);
        else if (lowPassOn)
            filtersLoop<false, true> (pass, length);
        else
            filtersLoop<false, false> (pass, length);
    }

    using ModulatorKernel = void (*) (float*, int, int, float, float, float, float) noexcept;
    using ShapeKernel = void (*) (const ShaperPass&, const float*, float*, float*, int) noexcept;
    using PowersKernel = void (*) (const float*, float*, int) noexcept;
    using DriveKernel = void (*) (const float*, float, float*, float*, int) noexcept;
    using WidenKernel = void (*) (float*, float*, const float*, float, int) noexcept;
    using FiltersKernel = void (*) (const FilterPass&, bool, bool, int) noexcept;

    // Each kernel is compiled twice from the same body: for the baseline instruction set, and
    // (on x86-64 with GCC or Clang) for AVX2, chosen at run time when the CPU has it.
    void modulatorBaseline (float* lfo, int start, int length, float increment, float startPhase, float polarity, float depth) noexcept
    {
        modulatorBody (lfo, start, length, increment, startPhase, polarity, depth);
    }

    void shapeBaseline (const ShaperPass& pass, const float* input, float* dry, float* shaped, int length) noexcept
    {
        shapeBody (pass, input, dry, shaped, length);
    }

    void powersBaseline (const float* lfo, float* factor, int length) noexcept
    {
        powersOfTwoBody (lfo, factor, length);
    }

    void driveBaseline (const float* lfo, float drive, float* driveAt, float* braidsNormaliserAt, int length) noexcept
    {
        driveBody (lfo, drive, driveAt, braidsNormaliserAt, length);
    }

    void filtersBaseline (const FilterPass& pass, bool highPassOn, bool lowPassOn, int length) noexcept
    {
        filtersBody (pass, highPassOn, lowPassOn, length);
    }

    void widenBaseline (float* left, float* right, const float* widthAt, float width, int length) noexcept
    {
        widenBody (left, right, widthAt, width, length);
    }

   #if (defined (__x86_64__) || defined (__i386__)) && (defined (__GNUC__) || defined (__clang__))
    #define DUZOZOD_HAS_WIDE_KERNELS 1

    __attribute__ ((target ("avx2")))
    void modulatorWide (float* lfo, int start, int length, float increment, float startPhase, float polarity, float depth) noexcept
    {
        modulatorBody (lfo, start, length, increment, startPhase, polarity, depth);
    }

    __attribute__ ((target ("avx2")))
    void shapeWide (const ShaperPass& pass, const float* input, float* dry, float* shaped, int length) noexcept
    {
        shapeBody (pass, input, dry, shaped, length);
    }

    __attribute__ ((target ("avx2")))
    void powersWide (const float* lfo, float* factor, int length) noexcept
    {
        powersOfTwoBody (lfo, factor, length);
    }

    __attribute__ ((target ("avx2")))
    void driveWide (const float* lfo, float drive, float* driveAt, float* braidsNormaliserAt, int length) noexcept
    {
        driveBody (lfo, drive, driveAt, braidsNormaliserAt, length);
    }

    __attribute__ ((target ("avx2")))
    void filtersWide (const FilterPass& pass, bool highPassOn, bool lowPassOn, int length) noexcept
    {
        filtersBody (pass, highPassOn, lowPassOn, length);
    }

    __attribute__ ((target ("avx2")))
    void widenWide (float* left, float* right, const float* widthAt, float width, int length) noexcept
    {
        widenBody (left, right, widthAt, width, length);
    }
   #endif

    std::atomic<bool> wideKernelsAllowed { true };

}

struct DuzozodFiltersAudioProcessor::ChunkKernels
{
    ModulatorKernel modulatorValues;
    PowersKernel modulationFactors;
    DriveKernel modulatedDrive;
    ShapeKernel shape;
    FiltersKernel filters;
    WidenKernel widen;
};

struct DuzozodFiltersAudioProcessor::FastBlockValues
{
    ShaperPass shaper;
    bool widthStage;
    const float* widthAt;
};

const DuzozodFiltersAudioProcessor::ChunkKernels& DuzozodFiltersAudioProcessor::chooseKernels() noexcept
{
    static constexpr ChunkKernels baseline { modulatorBaseline, powersBaseline, driveBaseline, shapeBaseline, filtersBaseline, widenBaseline };

   #if DUZOZOD_HAS_WIDE_KERNELS
    static constexpr ChunkKernels wide { modulatorWide, powersWide, driveWide, shapeWide, filtersWide, widenWide };
    __builtin_cpu_init(); // harmless when done already; needed if a host constructs us from a static initialiser
    if (wideKernelsAllowed.load() && __builtin_cpu_supports ("avx2"))
        return wide;
   #endif

    return baseline;
}

void DuzozodFiltersAudioProcessor::allowWideInstructionSets (bool allowed) noexcept
{
    wideKernelsAllowed.store (allowed);
}

void DuzozodFiltersAudioProcessor::processOpenBlockFast (juce::AudioBuffer<float>& buffer, const BlockSettings& b) noexcept
{
    const bool driveModulated = b.modulatorOn && b.target == targetDrive;
    const bool widthModulated = b.modulatorOn && b.target == targetWidth;
    const float fixedDrive = clampTo (finiteOrZero (b.drive), 0.0f, 1.0f);
    // With a fixed drive at or below the threshold every type passes the limited sample through,
    // which is what the clean type does.
    const bool bypassed = ! driveModulated && ! (fixedDrive > driveBypassThreshold);

    FastBlockValues values;
    values.shaper.type = bypassed ? cleanType : limitDriveType (b.type);
    values.shaper.gain = b.gain;
    values.shaper.drive = fixedDrive;
    values.shaper.braidsNormaliser = remember (memos.braidsNormaliser, fixedDrive,
                                               [] (float d) { return std::tanh (braidsGain (d)); });
    values.shaper.driveAt = driveModulated ? scratch.drive : nullptr;
    values.shaper.braidsNormaliserAt = scratch.braidsNormaliser;
    values.widthStage = b.wide > 0.0f || widthModulated;
    values.widthAt = widthModulated ? scratch.width : nullptr;

    const int numSamples = buffer.getNumSamples();
    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getWritePointer (1);

    for (int start = 0; start < numSamples; start += maxChunkSize)
    {
        float* const chunk[2] = { left + start, right + start };
        processChunk (chunk, start, std::min (maxChunkSize, numSamples - start), b, values);
    }
}

void DuzozodFiltersAudioProcessor::processChunk (float* const out[2], int start, int length,
                                                 const BlockSettings& b, const FastBlockValues& values) noexcept
{
    fillModulatedValues (start, length, b);

    for (int channel = 0; channel < 2; ++channel)
        kernels.shape (values.shaper, out[channel], scratch.dry[channel], scratch.shaped[channel], length);

    FilterPass filters { { scratch.dry[0], scratch.dry[1] }, { scratch.shaped[0], scratch.shaped[1] },
                         scratch.hpCoefficient, scratch.lpCoefficient,
                         filterDamping (b.hpRes), filterDamping (b.lpRes), b.mix,
                         { out[0], out[1] }, hpState, lpState };
    kernels.filters (filters, b.highPassOn, b.lowPassOn, length);

    if (values.widthStage)
        kernels.widen (out[0], out[1], values.widthAt, b.wide, length);
}

// The modulator's values for every sample index of the chunk, as modulatedValuesAt gives them.
void DuzozodFiltersAudioProcessor::fillModulatedValues (int start, int length, const BlockSettings& b) noexcept
{
    const bool moveHighPass = b.modulatorOn && b.highPassOn && (b.target == targetBothFilters || b.target == targetHighPass);
    const bool moveLowPass = b.modulatorOn && b.lowPassOn && (b.target == targetBothFilters || b.target == targetLowPass);

    if (b.modulatorOn)
        kernels.modulatorValues (scratch.lfo, start, length, b.increment, b.startPhase, b.polarity, b.depth);

    // One factor per sample index for both channels, as exp2f gives it.
    float* const factor = scratch.factor;
    if (moveHighPass || moveLowPass)
    {
        kernels.modulationFactors (scratch.lfo, factor, length);
        for (int i = 0; i < length; ++i)
            if (std::isnan (factor[i]))
                factor[i] = std::exp2 (scratch.lfo[i] * modulationOctaves);
    }

    if (moveHighPass)
        for (int i = 0; i < length; ++i)
            scratch.hpCoefficient[i] = clampTo (b.hpCoefficient * factor[i], 0.0f, maxCoefficient);
    else
        std::fill_n (scratch.hpCoefficient, length, b.hpCoefficient);

    if (moveLowPass)
        for (int i = 0; i < length; ++i)
            scratch.lpCoefficient[i] = clampTo (b.lpCoefficient / factor[i], 0.0f, maxCoefficient);
    else
        std::fill_n (scratch.lpCoefficient, length, b.lpCoefficient);

    if (b.modulatorOn && b.target == targetDrive)
        kernels.modulatedDrive (scratch.lfo, b.drive, scratch.drive,
                                limitDriveType (b.type) == 0 ? scratch.braidsNormaliser : nullptr, length);

    if (b.modulatorOn && b.target == targetWidth)
        for (int i = 0; i < length; ++i)
            scratch.width[i] = modulatedWidth (scratch.lfo[i], b.wide);
}

//==============================================================================
float DuzozodFiltersAudioProcessor::filterCoefficient (float cutoffHz, float sampleRate) noexcept
{
    constexpr float lowestCutoffHz = 10.0f;
    constexpr float tenPi = 31.415928f;
    constexpr float pi = 3.1415927f;
    constexpr float highestCutoffShare = 0.2f;

    const float a = cutoffHz < lowestCutoffHz ? tenPi : std::min (highestCutoffShare * sampleRate, cutoffHz) * pi;
    float g = std::sin (a / sampleRate);
    g = g + g;
    return clampTo (g, 0.0f, maxCoefficient);
}

float DuzozodFiltersAudioProcessor::filterDamping (float resonance) noexcept
{
    return clampTo (resonance * (-1.45f) + 1.65f, 0.05f, 1.95f);
}

float DuzozodFiltersAudioProcessor::SvfState::process (float input, float coefficient, float resonance,
                                                      bool highPass) noexcept
{
    return filterStep (low, band, limitSample (input), clampTo (coefficient, 0.0f, maxCoefficient),
                       filterDamping (resonance), highPass);
}

//==============================================================================
float DuzozodFiltersAudioProcessor::normaliseRange (float value, float minimum, float maximum) noexcept
{
    if (! (minimum < maximum))
        return 0.0f;

    return clampTo ((value - minimum) / (maximum - minimum), 0.0f, 1.0f);
}

float DuzozodFiltersAudioProcessor::mapFrequency (float position, float lowest, float highest) noexcept
{
    const float p = clampTo (position, 0.0f, 1.0f);
    return std::pow (highest / lowest, p) * lowest;
}

//==============================================================================
// Rational soft clipper (x^2 + 27) x / (9 x^2 + 27): odd, never falling, 1 at x = 3.
float DuzozodFiltersAudioProcessor::softClip (float x) noexcept
{
    return softClipCurve (x);
}

float DuzozodFiltersAudioProcessor::warpsDrive (float x, float drive) noexcept
{
    return warpsDriveCurve (x, drive);
}

float DuzozodFiltersAudioProcessor::warpsFold (float x, float drive) noexcept
{
    return warpsFoldCurve (x, drive, [] (float u) { return std::fmod (u, 4.0f); });
}

float DuzozodFiltersAudioProcessor::foldTypeProcess (float x, float drive, int type) noexcept
{
    x = limitSample (x);
    const float d = clampTo (finiteOrZero (drive), 0.0f, 1.0f);

    if (! (d > driveBypassThreshold))
        return x;

    switch (limitDriveType (type))
    {
        case 0: // tanh overdrive, normalised so that full scale stays full scale
        {
            const float g = braidsGain (d);
            return std::tanh (x * g) / std::tanh (g);
        }
        case 1: return plaitsOverdrive (x, d);   // soft clip with a drive-dependent bias for even harmonics
        case 2: return warpsDrive (x, d);
        case 3: return warpsFold (x, d);
        case 4: return vcfClip (x, d);           // hard clip at +-0.95, level-compensated
        case 5: return plaitsShape (x, d);       // cubic waveshaper into the soft clipper
        default: return x;
    }
}

//==============================================================================
// Saved state: the parameter tree as single-line XML in the framework's binary envelope.
namespace
{
    const juce::Identifier paramElement ("PARAM");
    const juce::Identifier idAttribute ("id");
    const juce::Identifier valueAttribute ("value");
}

void DuzozodFiltersAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    const std::unique_ptr<juce::XmlElement> xml (state.createXml());
    copyXmlToBinary (*xml, destData);
}

// Text that is not well-formed XML, or that the framework's reader cannot take safely, is ignored
// like any other blob that does not parse.
void DuzozodFiltersAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || ! stateText::isSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);
    if (stateText::repeatsAnAttribute (newState))
        return;

    // A value that is not a finite number ("nan", "inf", "abc", "") counts as no value at all, so
    // that parameter returns to its default instead of taking NaN or an arbitrary end of its range.
    for (auto child : newState)
        if (parameters.getParameter (child[idAttribute].toString()) != nullptr
            && child.hasProperty (valueAttribute)
            && ! stateText::isFiniteNumber (child[valueAttribute].toString()))
            child.removeProperty (valueAttribute, nullptr);

    // A parameter that the blob does not mention keeps its current value. Without its own child
    // the parameter tree would reset it to the default, so one is appended carrying that value,
    // in the tree's own (ascending ID) order.
    juce::StringArray missingIDs;
    for (auto* param : getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            if (! newState.getChildWithProperty (idAttribute, withID->paramID).isValid())
                missingIDs.add (withID->paramID);

    missingIDs.sort (false);
    for (const auto& id : missingIDs)
        newState.appendChild (juce::ValueTree (paramElement,
                                               { { idAttribute, id },
                                                 { valueAttribute, (double) parameters.getRawParameterValue (id)->load() } }),
                              nullptr);

    parameters.replaceState (newState);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DuzozodFiltersAudioProcessor();
}
