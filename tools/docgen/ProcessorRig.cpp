/*
 * Wraps one processor for measurement: the constructor prepares it, sets each parameter listed
 * below to a neutral value and then applies the caller's settings, each through set, which reads
 * the value back and throws if the parameter did not take it. Audio is processed in place, either
 * as one block or split into host-sized blocks.
 */
#include "ProcessorRig.h"

#include <cmath>
#include <stdexcept>
#include <string>

ProcessorRig::ProcessorRig (const Settings& settings)
{
    processor.prepareToPlay (sampleRate, hostBlockSize);

    // indexOf gives -1 when the name is absent, which the cast turns into -1.0f, hence the check
    // below zero.
    const auto cleanType = (float) choiceNames (ParamID::type).indexOf ("Clean");
    if (cleanType < 0.0f)
        throw std::logic_error ("no \"Clean\" drive type");
    for (const auto& [id, value] : { std::pair { ParamID::hpFreq, 0.0f }, { ParamID::lpFreq, 22000.0f }, { ParamID::type, cleanType }, { ParamID::drive, 0.0f }, { ParamID::gain, 0.0f }, { ParamID::mix, 1.0f }, { ParamID::wide, 0.0f }, { ParamID::motion, 0.0f } })
        set (id, value);

    // Applied after the neutral values, so a setting for the same id overrides them.
    for (const auto& [id, value] : settings)
        set (id, value);
}

void ProcessorRig::set (const char* id, float plainValue)
{
    processor_support::setPlain (processor, id, plainValue);

    const float held = processor_support::plain (processor, id);
    // The tolerance is 1e-4 absolute up to magnitude 1 and relative above it; for 22000 Hz a
    // read-back within 2.2 passes.
    if (std::abs (held - plainValue) > 1.0e-4f * std::max (1.0f, std::abs (plainValue)))
        throw std::invalid_argument (std::string (id) + " holds " + std::to_string (held) + ", not "
                                     + std::to_string (plainValue));
}

void ProcessorRig::processBlock (float* left, float* right, int numSamples)
{
    float* channels[] = { left, right };
    juce::AudioBuffer<float> buffer (channels, 2, numSamples);
    processor.processBlock (buffer, noMidi);
}

void ProcessorRig::process (std::vector<float>& left, std::vector<float>& right)
{
    float* channels[] = { left.data(), right.data() };
    // The shorter vector sets the length, and the longer one's extra samples are left untouched.
    juce::AudioBuffer<float> audio (channels, 2, (int) std::min (left.size(), right.size()));
    processor_support::processInBlocks (processor, audio, hostBlockSize);
}

juce::StringArray ProcessorRig::choiceNames (const char* id) const
{
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
    if (choice == nullptr)
        throw std::invalid_argument (std::string (id) + " is not a choice parameter");
    return choice->choices;
}

float ProcessorRig::choiceValue (const char* id, const char* name) const
{
    const int index = choiceNames (id).indexOf (name);
    if (index < 0)
        throw std::invalid_argument (std::string (id) + " has no choice \"" + name + "\"");
    return (float) index;
}
