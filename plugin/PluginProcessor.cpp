// The processor's code in the order a host meets it (construction and parameter layout, host-facing
// answers, the audio callback with the per-sample engine and its stages, the saved-state hooks),
// which may use the framework, the signal engine (engine/) and the state-text guard.
#include "PluginProcessor.h"

#include "BlockRun.h"
#include "EngineFormulas.h"
#include "PluginEditor.h"
#include "ReferenceEngine.h"
#include "Stages.h"
#include "StateTextGuard.h"
#include "VectorEngine.h"

#include <cmath>

using namespace engine;

namespace
{
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const engine::ParameterInfo&);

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
    resetSignalEngine (engine::fallbackSampleRate);
}

DuzozodFiltersAudioProcessor::~DuzozodFiltersAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout DuzozodFiltersAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    for (const auto& info : engine::parameterTable)
        params.push_back (makeParameter (info));

    return { params.begin(), params.end() };
}

namespace
{
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const engine::ParameterInfo& info)
    {
        const juce::ParameterID id { info.id, 1 };
        if (info.isChoice())
            return std::make_unique<juce::AudioParameterChoice> (
                id, info.name, juce::StringArray (info.choices, info.numChoices), (int) info.defaultValue);

        return std::make_unique<juce::AudioParameterFloat> (
            id, info.name, juce::NormalisableRange<float> { info.minimum, info.maximum, info.step, info.skew, false },
            info.defaultValue, juce::AudioParameterFloatAttributes().withLabel (info.unit));
    }
}

//==============================================================================
const juce::String DuzozodFiltersAudioProcessor::getName() const { return "Duzozod Radizaz"; }
double DuzozodFiltersAudioProcessor::getTailLengthSeconds() const { return engine::tailSeconds; }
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
    resetSignalEngine (engine::usableSampleRate (sampleRate));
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
    const engine::ReferenceEngine reference;
    runBlock (buffer, reference);
}

// What both engines share: the entry test, the raw values and the engine state handed to the
// engine's block (engine/BlockRun.h), and the channels beyond the second.
template <typename OpenBlockEngine>
void DuzozodFiltersAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer, OpenBlockEngine& signalEngine) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples < 1)
        return;

    float* const channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
    auto memories = filterMemories();
    engine::runBlock (signalEngine, channels, numSamples, readRawValues(), (float) dspSampleRate, lfoPhase, memories);
    keepFilterMemories (memories);

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

engine::RawValues DuzozodFiltersAudioProcessor::readRawValues() const noexcept
{
    return { raw.hpRes->load(), raw.lpRes->load(),  raw.motion->load(), raw.drive->load(),
             raw.wide->load(),  raw.hpFreq->load(), raw.lpFreq->load(), raw.time->load(),
             raw.gain->load(),  raw.mix->load(),    raw.type->load(),   raw.resonator->load() };
}

// The engine takes both channels' memories in its recursion's lane order.
engine::FilterMemories DuzozodFiltersAudioProcessor::filterMemories() const noexcept
{
    return { { hpState[0].low, hpState[1].low, lpState[0].low, lpState[1].low },
             { hpState[0].band, hpState[1].band, lpState[0].band, lpState[1].band } };
}

void DuzozodFiltersAudioProcessor::keepFilterMemories (const engine::FilterMemories& m) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        hpState[channel] = { m.low[channel], m.band[channel] };
        lpState[channel] = { m.low[2 + channel], m.band[2 + channel] };
    }
}

//==============================================================================
// The per-sample stages.
float DuzozodFiltersAudioProcessor::foldTypeProcess (float x, float drive, int type) noexcept
{
    return engine::shapeSample (x, drive, type);
}

float DuzozodFiltersAudioProcessor::softClip (float x) noexcept
{
    return engine::softClipSample (x);
}

float DuzozodFiltersAudioProcessor::warpsDrive (float x, float drive) noexcept
{
    return engine::warpsDriveSample (x, drive);
}

float DuzozodFiltersAudioProcessor::warpsFold (float x, float drive) noexcept
{
    return engine::warpsFoldSample (x, drive);
}

float DuzozodFiltersAudioProcessor::SvfState::process (float input, float coefficient, float resonance,
                                                       bool highPass) noexcept
{
    return engine::filterSample (low, band, input, coefficient, resonance, highPass);
}

float DuzozodFiltersAudioProcessor::filterCoefficient (float cutoffHz, float sampleRate) noexcept
{
    return engine::filterCoefficient (cutoffHz, sampleRate);
}

float DuzozodFiltersAudioProcessor::filterDamping (float resonance) noexcept
{
    return engine::filterDamping (resonance);
}

float DuzozodFiltersAudioProcessor::normaliseRange (float value, float minimum, float maximum) noexcept
{
    return engine::normaliseRange (value, minimum, maximum);
}

float DuzozodFiltersAudioProcessor::mapFrequency (float position, float lowest, float highest) noexcept
{
    return engine::mapFrequency (position, lowest, highest);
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
    if (xml == nullptr || !xml->hasTagName (parameters.state.getType().toString())
        || stateText::holdsBinaryAttribute (*xml))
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
