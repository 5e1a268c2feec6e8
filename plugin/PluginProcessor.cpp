// The processor's code in the order a host meets it (construction and parameter layout, host-facing
// answers, the audio callback with the per-sample engine and its stages, the saved-state hooks),
// which may use the framework, EngineFormulas.h, the vector engine and the state-text guard.
#include "PluginProcessor.h"

#include "EngineFormulas.h"
#include "PluginEditor.h"
#include "StateTextGuard.h"
#include "VectorEngine.h"

#include <cmath>

using namespace engine;

namespace
{
    std::unique_ptr<juce::AudioParameterFloat> makeUnitParameter (const char* id, const char* name,
                                                                  float minimum, float maximum, float defaultValue);
    std::unique_ptr<juce::AudioParameterFloat> makeLabelledParameter (const char* id, const char* name,
                                                                      juce::NormalisableRange<float> range,
                                                                      float defaultValue, const char* label);

    // Frequency knobs spend most of their travel low down, where the ear is most sensitive.
    constexpr float frequencyInterval = 0.1f;
    constexpr float frequencySkew = 0.35f;

    float wrapPhase (float phase) noexcept;

    // The per-sample engine: every sample of channel 0, then of channel 1, through the stages one
    // call at a time, then the width stage over both. It computes every block value anew. Kept as
    // the oracle that the tests hold the vector engine against.
    class ReferenceEngine
    {
    public:
        using SvfState = DuzozodFiltersAudioProcessor::SvfState;

        float blockValue (BlockValue, float rawValue, BlockValueFormula, float sampleRate) const noexcept;
        void processOpenBlock (float* const channels[2], int numSamples, const BlockSettings&,
                               SvfState (&highPass)[2], SvfState (&lowPass)[2]) const noexcept;

    private:
        // What the modulator hands one sample index: the drive and both coefficients to use, and
        // the triangle itself for the width stage.
        struct ModulatedValues
        {
            float drive, hpCoefficient, lpCoefficient, lfo;
        };

        static ModulatedValues modulatedValuesAt (const BlockSettings&, int sampleIndex) noexcept;
        static float processSample (float x, const BlockSettings&, const ModulatedValues&,
                                    SvfState& highPass, SvfState& lowPass) noexcept;
        static void applyWidth (float* left, float* right, int numSamples, const BlockSettings&) noexcept;
    };

    const juce::Identifier paramElement ("PARAM");
    const juce::Identifier idAttribute ("id");
    const juce::Identifier valueAttribute ("value");
}

//==============================================================================
DuzozodFiltersAudioProcessor::DuzozodFiltersAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      vectorEngine (std::make_unique<VectorEngine>()),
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
        braidsOverdrive));
    params.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParamID::resonator, 1 }, "LFO",
        juce::StringArray { "Radizaz", "HP Freq", "LP Freq", "Drive", "Wide" },
        targetBothFilters));

    return { params.begin(), params.end() };
}

namespace
{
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
    vectorEngine->forgetBlockValues();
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
// The vector engine computes exactly what the per-sample reference engine does, in vector passes.
void DuzozodFiltersAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer, *vectorEngine);
}

void DuzozodFiltersAudioProcessor::processBlockReference (juce::AudioBuffer<float>& buffer) noexcept
{
    const ReferenceEngine reference;
    runBlock (buffer, reference);
}

// What both engines share: the entry test, the block settings, the closed test, the modulator's
// phase and the channels beyond the second. A closed block skips the width stage, which maps a
// silent pair (+0, +0) to (+0, +0) at every width, a non-finite one included.
template <typename OpenBlockEngine>
void DuzozodFiltersAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer, OpenBlockEngine& signalEngine) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples < 1)
        return;

    const auto block = readBlockSettings (signalEngine);

    if (block.closed)
    {
        closeBlock (buffer);
    }
    else
    {
        float* const channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        signalEngine.processOpenBlock (channels, numSamples, block, hpState, lpState);
    }

    advanceModulatorPhase (block, numSamples);

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

// The values that the maths library computes come from the engine, which may remember them.
template <typename BlockValueSource>
BlockSettings DuzozodFiltersAudioProcessor::readBlockSettings (BlockValueSource& values) const noexcept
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
    b.gain = values.blockValue (
        BlockValue::gain, raw.gain->load(),
        [] (float db, float) noexcept { return std::pow (10.0f, db / 20.0f); }, fs);

    b.highPassOn = b.hpFreq > highPassOnAbove;
    b.lowPassOn = b.lpFreq < lowPassOnBelow;
    b.closed = b.lpFreq <= closedAtLowPassOrBelow || b.hpFreq >= closedAtHighPassOrAbove;
    b.hpCoefficient = b.highPassOn ? values.blockValue (BlockValue::hpCoefficient, b.hpFreq, filterCoefficient, fs) : 0.0f;
    b.lpCoefficient = b.lowPassOn ? values.blockValue (BlockValue::lpCoefficient, b.lpFreq, filterCoefficient, fs) : 0.0f;
    b.hpDamping = filterDamping (b.hpRes);
    b.lpDamping = filterDamping (b.lpRes);

    b.depth = std::abs (b.motion);
    b.polarity = b.motion < 0.0f ? -1.0f : 1.0f;
    b.modulatorOn = b.depth > modulatorActiveAbove;
    b.increment = values.blockValue (
        BlockValue::increment, raw.time->load(), [] (float time, float sampleRate) noexcept {
            const float rate = mapFrequency (normaliseRange (time, -1.0f, 1.0f), slowestRateHz, fastestRateHz);
            return rate * twoPi / sampleRate;
        },
        fs);
    b.startPhase = lfoPhase;
    return b;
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

namespace
{
    // Bring an advanced phase back into [0, 2 pi). A few subtractions cover every real host; a
    // phase that is still out of range after them (a rate far below audio rates makes the
    // increment enormous) is reduced in one step, so the loop never runs away.
    float wrapPhase (float phase) noexcept
    {
        constexpr int maxSubtractions = 16;

        if (!std::isfinite (phase))
            return 0.0f;

        for (int i = 0; i < maxSubtractions && phase >= twoPi; ++i)
            phase += -twoPi;

        if (phase >= twoPi)
            phase = std::fmod (phase, twoPi);

        return phase >= 0.0f && phase < twoPi ? phase : 0.0f;
    }

    //==============================================================================
    float ReferenceEngine::blockValue (BlockValue, float rawValue, BlockValueFormula formula, float sampleRate) const noexcept
    {
        return formula (rawValue, sampleRate);
    }

    void ReferenceEngine::processOpenBlock (float* const channels[2], int numSamples, const BlockSettings& b,
                                            SvfState (&highPass)[2], SvfState (&lowPass)[2]) const noexcept
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            float* samples = channels[channel];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = processSample (samples[i], b, modulatedValuesAt (b, i), highPass[channel], lowPass[channel]);
        }

        if (b.widthStageRuns())
            applyWidth (channels[0], channels[1], numSamples, b);
    }

    ReferenceEngine::ModulatedValues ReferenceEngine::modulatedValuesAt (const BlockSettings& b, int sampleIndex) noexcept
    {
        ModulatedValues v { b.drive, b.hpCoefficient, b.lpCoefficient, 0.0f };

        if (!b.modulatorOn)
            return v;

        v.lfo = modulatorValue (sampleIndex, b.increment, b.startPhase, b.polarity, b.depth);
        const float factor = modulationFactor (v.lfo);

        if (b.movesHighPass())
            v.hpCoefficient = modulatedHighPassCoefficient (b.hpCoefficient, factor);
        if (b.movesLowPass())
            v.lpCoefficient = modulatedLowPassCoefficient (b.lpCoefficient, factor);
        if (b.modulates (targetDrive))
            v.drive = modulatedDrive (v.lfo, b.drive);

        return v;
    }

    float ReferenceEngine::processSample (float x, const BlockSettings& b, const ModulatedValues& v,
                                          SvfState& highPass, SvfState& lowPass) noexcept
    {
        const float dry = limitSample (x);
        float s = DuzozodFiltersAudioProcessor::foldTypeProcess (b.gain * dry, v.drive, b.type);

        if (b.highPassOn)
            s = highPass.process (s, v.hpCoefficient, b.hpRes, true);
        if (b.lowPassOn)
            s = lowPass.process (s, v.lpCoefficient, b.lpRes, false);

        float wet = limitSample (s);

        // A silent input cannot legitimately produce a loud output: the filters are ringing on
        // their own (or the shaper's offset is leaking), so their memories are cleared.
        if (std::abs (dry) < runawayDryBelow && std::abs (wet) > runawayWetAbove)
        {
            highPass.reset();
            lowPass.reset();
            wet = 0.0f;
        }

        return limitSample ((wet - dry) * b.mix + dry);
    }

    void ReferenceEngine::applyWidth (float* left, float* right, int numSamples, const BlockSettings& b) noexcept
    {
        const bool modulated = b.modulates (targetWidth);

        for (int i = 0; i < numSamples; ++i)
            widenPair (left[i], right[i], modulated ? modulatedWidth (modulatedValuesAt (b, i).lfo, b.wide) : b.wide);
    }
}

//==============================================================================
// The per-sample stages.
float DuzozodFiltersAudioProcessor::foldTypeProcess (float x, float drive, int type) noexcept
{
    x = limitSample (x);
    const float d = clampTo (finiteOrZero (drive), 0.0f, 1.0f);

    if (!(d > driveBypassThreshold))
        return x;

    switch (driveTypeOf (type))
    {
        case DriveType::braidsOverdrive: // tanh overdrive, normalised so that full scale stays full scale
        {
            const float g = braidsGain (d);
            return std::tanh (x * g) / std::tanh (g);
        }
        case DriveType::plaitsOverdrive: return plaitsOverdriveCurve (x, d);
        case DriveType::warpsSaturation: return warpsDrive (x, d);
        case DriveType::warpsFold: return warpsFold (x, d);
        case DriveType::vcfClip: return vcfClipCurve (x, d);
        case DriveType::plaitsShape: return plaitsShapeCurve (x, d);
        case DriveType::clean:
        default: return x;
    }
}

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

float DuzozodFiltersAudioProcessor::SvfState::process (float input, float coefficient, float resonance,
                                                       bool highPass) noexcept
{
    return filterStep (low, band, limitSample (input), clampTo (coefficient, 0.0f, maxCoefficient),
                       filterDamping (resonance), highPass);
}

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

float DuzozodFiltersAudioProcessor::normaliseRange (float value, float minimum, float maximum) noexcept
{
    if (!(minimum < maximum))
        return 0.0f;

    return clampTo ((value - minimum) / (maximum - minimum), 0.0f, 1.0f);
}

float DuzozodFiltersAudioProcessor::mapFrequency (float position, float lowest, float highest) noexcept
{
    const float p = clampTo (position, 0.0f, 1.0f);
    return std::pow (highest / lowest, p) * lowest;
}

//==============================================================================
// Saved state: the parameter tree as single-line XML in the framework's binary envelope.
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
    if (data == nullptr || !stateText::isSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);
    if (stateText::repeatsAnAttribute (newState))
        return;

    // A value that is not a finite number ("nan", "inf", "abc", "") counts as no value at all, so
    // that parameter returns to its default instead of taking NaN or an arbitrary end of its range.
    for (auto child : newState)
        if (parameters.getParameter (child[idAttribute].toString()) != nullptr
            && child.hasProperty (valueAttribute)
            && !stateText::isFiniteNumber (child[valueAttribute].toString()))
            child.removeProperty (valueAttribute, nullptr);

    // A parameter that the blob does not mention keeps its current value. Without its own child
    // the parameter tree would reset it to the default, so one is appended carrying that value,
    // in the tree's own (ascending ID) order.
    juce::StringArray missingIDs;
    for (auto* param : getParameters())
        if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            if (!newState.getChildWithProperty (idAttribute, withID->paramID).isValid())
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
