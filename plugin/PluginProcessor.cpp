#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>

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
    inline float triangleAt (float cycleFraction) noexcept
    {
        return cycleFraction < 0.5f ? cycleFraction * 4.0f + (-1.0f)
                                    : cycleFraction * (-4.0f) + 3.0f;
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
    return new juce::GenericAudioProcessorEditor (*this);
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
// The audio callback. Channels 0 and 1 run through the per-sample chain one after the other,
// sharing every block value and the modulator; then the width stage works on both together.
void DuzozodFiltersAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() < 2 || numSamples < 1)
        return;

    const auto block = readBlockSettings();

    if (block.closed)
        closeBlock (buffer);
    else
        processOpenBlock (buffer, block);

    advanceModulatorPhase (block, numSamples);

    if (block.wide > 0.0f || (block.modulatorOn && block.target == targetWidth))
        applyWidth (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples, block);

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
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
    b.gain = std::pow (10.0f, raw.gain->load() / 20.0f);

    b.highPassOn = b.hpFreq > highPassOnAbove;
    b.lowPassOn = b.lpFreq < lowPassOnBelow;
    b.closed = b.lpFreq <= closedAtLowPassOrBelow || b.hpFreq >= closedAtHighPassOrAbove;
    b.hpCoefficient = b.highPassOn ? filterCoefficient (b.hpFreq, fs) : 0.0f;
    b.lpCoefficient = b.lowPassOn ? filterCoefficient (b.lpFreq, fs) : 0.0f;

    b.depth = std::abs (b.motion);
    b.polarity = b.motion < 0.0f ? -1.0f : 1.0f;
    b.modulatorOn = b.depth > modulatorActiveAbove;
    const float rate = mapFrequency (normaliseRange (raw.time->load(), -1.0f, 1.0f), slowestRateHz, fastestRateHz);
    b.increment = rate * twoPi / fs;
    b.startPhase = lfoPhase;
    return b;
}

DuzozodFiltersAudioProcessor::ModulatedValues
DuzozodFiltersAudioProcessor::modulatedValuesAt (const BlockSettings& b, int sampleIndex) const noexcept
{
    ModulatedValues v { b.drive, b.hpCoefficient, b.lpCoefficient, 0.0f };

    if (! b.modulatorOn)
        return v;

    float cycle = ((float) sampleIndex * b.increment + b.startPhase) / twoPi;
    cycle = cycle - std::floor (cycle);
    v.lfo = (triangleAt (cycle) * b.polarity) * b.depth;

    const float factor = std::exp2 (v.lfo * modulationOctaves);
    const bool moveHighPass = b.target == targetBothFilters || b.target == targetHighPass;
    const bool moveLowPass = b.target == targetBothFilters || b.target == targetLowPass;

    if (moveHighPass && b.highPassOn)
        v.hpCoefficient = clampTo (b.hpCoefficient * factor, 0.0f, maxCoefficient);
    if (moveLowPass && b.lowPassOn)
        v.lpCoefficient = clampTo (b.lpCoefficient / factor, 0.0f, maxCoefficient);
    if (b.target == targetDrive)
        v.drive = clampTo (v.lfo * driveModulationDepth + b.drive, 0.0f, 1.0f);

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

// Mid/side width: the side signal is raised and each output loses a share of the opposite
// channel, so the image widens while a centred signal drops a little.
void DuzozodFiltersAudioProcessor::applyWidth (float* left, float* right, int numSamples,
                                               const BlockSettings& b) const noexcept
{
    const bool modulated = b.modulatorOn && b.target == targetWidth;

    for (int i = 0; i < numSamples; ++i)
    {
        const float w = modulated ? clampTo (modulatedValuesAt (b, i).lfo * widthModulationDepth + b.wide, 0.0f, 1.0f)
                                  : b.wide;
        const float sideGain = w * widthSideBoost + 1.0f;
        const float cross = w * widthCrossfeed;
        const float l = limitSample (left[i]);
        const float r = limitSample (right[i]);
        const float mid = (l + r) * 0.5f;
        const float side = ((l - r) * 0.5f) * sideGain;
        left[i] = limitSample ((mid + side) - r * cross);
        right[i] = limitSample ((mid - side) - l * cross);
    }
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
    constexpr float memoryLimit = 2.0f;

    const float x = limitSample (input);
    const float g = clampTo (coefficient, 0.0f, maxCoefficient);
    const float q = filterDamping (resonance);
    const float b = band;

    low = clampTo (finiteOrZero (g * b + low), -memoryLimit, memoryLimit);
    const float hp = (x - b * q) - low;
    band = clampTo (finiteOrZero (g * hp + b), -memoryLimit, memoryLimit);

    return highPass ? limitSample (hp) : clampTo (low, -1.0f, 1.0f);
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
    x = clampTo (finiteOrZero (x), -4.0f, 4.0f);
    return (x * x + 27.0f) * x / (9.0f * x * x + 27.0f);
}

float DuzozodFiltersAudioProcessor::warpsDrive (float x, float drive) noexcept
{
    constexpr float baseGain = 0.33f;
    const float d = drive;
    const float d2 = d * d;
    const float h = 0.5f * d;
    const float a = (d2 * d2 * d * 24.0f - h) * d2 + h;
    const float b = finiteOrZero ((a - baseGain) * ((2.0f - d) * d) + baseGain);
    const float s = softClip (b);
    const float normaliser = s > driveBypassThreshold ? 1.0f / s : 1.0f;
    const float p = (a + baseGain) * x;
    return (normaliser * softClip (p) - p) * d + p;
}

// Wave folder: the driven signal, offset by 3, folded with a period of 4 into [-1, 1].
float DuzozodFiltersAudioProcessor::warpsFold (float x, float drive) noexcept
{
    x = clampTo (finiteOrZero (x), -4.0f, 4.0f);
    const float u = (7.0f * drive + 1.0f) * x + 3.0f;
    float v = std::fmod (u, 4.0f) - 2.0f;

    if (v > 1.0f)
        v = 2.0f - v;
    if (v < -1.0f)
        v = -2.0f - v;

    return (drive * (-0.35f) + 1.0f) * softClip (v);
}

float DuzozodFiltersAudioProcessor::foldTypeProcess (float x, float drive, int type) noexcept
{
    x = limitSample (x);
    const float d = clampTo (finiteOrZero (drive), 0.0f, 1.0f);

    if (! (d > driveBypassThreshold))
        return x;

    switch (type < 0 ? 0 : std::min (type, cleanType))
    {
        case 0: // tanh overdrive, normalised so that full scale stays full scale
        {
            const float g = d * 6.0f + 1.0f;
            return std::tanh (x * g) / std::tanh (g);
        }
        case 1: // soft clip with a drive-dependent bias for even harmonics
        {
            const float u = x * (d * 9.0f + 1.0f) + 0.12f * d;
            return (d * (-0.18f) + 1.0f) * softClip (u);
        }
        case 2:
            return warpsDrive (x, d);
        case 3:
            return warpsFold (x, d);
        case 4: // hard clip at +-0.95, level-compensated
        {
            const float g = d * 4.5f + 1.0f;
            return clampTo (x * g, -0.95f, 0.95f) / g;
        }
        case 5: // cubic waveshaper into the soft clipper
        {
            const float u = d * (x - x * x * x) * 1.4f + x;
            return softClip (u);
        }
        default:
            return x;
    }
}

//==============================================================================
// Saved state: the parameter tree as single-line XML in the framework's binary envelope.
namespace
{
    const juce::Identifier paramElement ("PARAM");
    const juce::Identifier idAttribute ("id");
    const juce::Identifier valueAttribute ("value");

    // Our own state nests two levels deep. The framework's XML reader, the conversion to a value
    // tree and the element destructor all recurse once per level, so a hostile blob nesting
    // thousands of levels would overflow the host's stack. This bound is checked first, by a
    // linear scan that follows the reader's view of comments, processing instructions, CDATA and
    // quoted attribute values, and that errs on the side of counting too deep.
    constexpr int maxStateNesting = 64;

    class NestingScanner
    {
    public:
        NestingScanner (const char* text, size_t length) : pos (text), end (text + length) {}

        bool staysWithin (int maxDepth)
        {
            int depth = 0;

            while (pos < end)
            {
                if (*pos != '<')
                {
                    ++pos;
                    continue;
                }

                if (skipPast ("<!--", "-->") || skipPast ("<![CDATA[", "]]>") || skipPast ("<?", "?>"))
                    continue;

                if (startsWith ("</"))
                {
                    depth = std::max (0, depth - 1);
                    skipPastChar ('>');
                    continue;
                }

                if (++depth > maxDepth)
                    return false;

                ++pos;
                if (scanTagEndsSelfClosed())
                    --depth;
            }

            return true;
        }

    private:
        bool startsWith (const char* s) const
        {
            const auto n = std::strlen (s);
            return (size_t) (end - pos) >= n && std::memcmp (pos, s, n) == 0;
        }

        bool skipPast (const char* open, const char* close)
        {
            if (! startsWith (open))
                return false;

            const auto closeLength = std::strlen (close);
            pos += std::strlen (open);

            while (pos < end && ! startsWith (close))
                ++pos;

            pos = std::min (end, pos + closeLength);
            return true;
        }

        void skipPastChar (char c)
        {
            while (pos < end && *pos != c)
                ++pos;
            pos = std::min (end, pos + 1);
        }

        // Walks the rest of a start tag. Quotes open a value only after '=', as the reader sees
        // them; a '<' inside a tag hands back to the main loop, leaving this element counted open.
        bool scanTagEndsSelfClosed()
        {
            char lastSignificant = 0;

            while (pos < end)
            {
                const char c = *pos;

                if (c == '<')
                    return false;

                ++pos;

                if (c == '>')
                    return lastSignificant == '/';

                if ((c == '"' || c == '\'') && lastSignificant == '=')
                {
                    skipPastChar (c);
                    lastSignificant = c;
                    continue;
                }

                if (! juce::CharacterFunctions::isWhitespace (c))
                    lastSignificant = c;
            }

            return false;
        }

        const char* pos;
        const char* const end;
    };

    // Inside an element, the framework's reader loops forever on a processing instruction that
    // text follows, and it can meet one that a tag's quotes seem to hide. Our own text holds no
    // "<?" after the declaration (the writer escapes every '<' in values), so text holding one
    // after the first element begins is refused, wherever it stands.
    bool hasInstructionAfterFirstElement (const char* text, size_t length)
    {
        const auto* end = text + length;
        const char instruction[] = { '<', '?' };

        for (const auto* p = text; p + 1 < end; ++p)
            if (p[0] == '<' && p[1] != '?' && p[1] != '!')
                return std::search (p, end, std::begin (instruction), std::end (instruction)) != end;

        return false;
    }

    // After a '&': one of the five named references that XML defines, or a character number
    // from 1 to 0x10FFFF, closed by ';'.
    bool isWellFormedReference (std::string_view rest)
    {
        for (const std::string_view name : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (rest.substr (0, name.size()) == name)
                return true;

        if (rest.empty() || rest[0] != '#')
            return false;

        const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
        constexpr size_t maxDigits = 7;
        constexpr long highestCharacter = 0x10ffff;
        long code = 0;
        size_t i = hex ? 2 : 1;

        for (; i < rest.size() && i < maxDigits + 2; ++i)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) rest[i])
                                  : (rest[i] >= '0' && rest[i] <= '9' ? rest[i] - '0' : -1);
            if (digit < 0)
                break;
            code = code * (hex ? 16 : 10) + digit;
        }

        const bool anyDigit = i > (hex ? 2u : 1u);
        return anyDigit && i < rest.size() && rest[i] == ';' && code >= 1 && code <= highestCharacter;
    }

    // The reader steps one character past a broken character number, which at the end of the
    // text is past the end of its buffer. Our own writer writes only well-formed references.
    bool referencesAreWellFormed (const char* text, size_t length)
    {
        const auto* end = text + length;
        for (const auto* p = std::find (text, end, '&'); p != end; p = std::find (p + 1, end, '&'))
            if (! isWellFormedReference (std::string_view (p + 1, (size_t) (end - p - 1))))
                return false;

        return true;
    }

    // The XML text of a state envelope, as the framework's reader will take it: nested within the
    // bound, free of processing instructions after the first element, with well-formed references
    // only, and valid UTF-8. The reader
    // steps over a multi-byte sequence by its lead byte alone, so a stray lead byte near the end
    // of the text walks it past the end of its buffer.
    bool stateTextIsSafeToParse (const void* data, int sizeInBytes)
    {
        constexpr int headerSize = 8;
        if (sizeInBytes <= headerSize)
            return true;

        const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto textLength = juce::jlimit (0, sizeInBytes - headerSize, declaredLength);
        const auto* text = static_cast<const char*> (data) + headerSize;
        return juce::CharPointer_UTF8::isValidString (text, textLength)
            && ! hasInstructionAfterFirstElement (text, (size_t) textLength)
            && referencesAreWellFormed (text, (size_t) textLength)
            && NestingScanner (text, (size_t) textLength).staysWithin (maxStateNesting);
    }

    // A decimal number as the framework writes one ("0.5", "-18.0", "1e-05"), nothing else.
    bool isFiniteNumberText (const juce::String& text)
    {
        const auto s = text.trim();
        auto p = s.getCharPointer();
        bool anyDigit = false;

        auto skipDigits = [&p, &anyDigit]
        {
            while (juce::CharacterFunctions::isDigit (*p)) { ++p; anyDigit = true; }
        };

        if (*p == '+' || *p == '-') ++p;
        skipDigits();
        if (*p == '.') { ++p; skipDigits(); }
        if (! anyDigit)
            return false;

        // The framework's number reader overflows an int on a long exponent; a float needs three
        // digits at most.
        if (*p == 'e' || *p == 'E')
        {
            constexpr int maxExponentDigits = 3;
            int exponentDigits = 0;
            ++p;
            if (*p == '+' || *p == '-') ++p;
            while (juce::CharacterFunctions::isDigit (*p)) { ++p; ++exponentDigits; }
            if (exponentDigits == 0 || exponentDigits > maxExponentDigits)
                return false;
        }

        const auto value = s.getDoubleValue();
        return p.isEmpty() && std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
    }

    // XML forbids an element to repeat an attribute, but the framework's reader accepts it; the
    // value tree then uses the first copy while the next save writes the last, and a check of the
    // first copy would let a second "nan" through. Such text is not well-formed XML, so the blob
    // is ignored like any other that does not parse. The tree's depth is already bounded.
    bool repeatsAProperty (const juce::ValueTree& tree)
    {
        std::set<juce::Identifier> names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (! names.insert (tree.getPropertyName (i)).second)
                return true;

        for (const auto& child : tree)
            if (repeatsAProperty (child))
                return true;

        return false;
    }
}

void DuzozodFiltersAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    const std::unique_ptr<juce::XmlElement> xml (state.createXml());
    copyXmlToBinary (*xml, destData);
}

void DuzozodFiltersAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || ! stateTextIsSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    auto newState = juce::ValueTree::fromXml (*xml);
    if (repeatsAProperty (newState))
        return;

    // A value that is not a finite number ("nan", "inf", "abc", "") counts as no value at all, so
    // that parameter returns to its default instead of taking NaN or an arbitrary end of its range.
    for (auto child : newState)
        if (parameters.getParameter (child[idAttribute].toString()) != nullptr
            && child.hasProperty (valueAttribute)
            && ! isFiniteNumberText (child[valueAttribute].toString()))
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
