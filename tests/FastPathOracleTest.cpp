#include "ProcessorSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

using namespace processor_support;

// processBlock runs the fast engine, processBlockReference the per-sample one; the engines
// themselves are held to each other on every path by tests/engine/EngineOracleTest.cpp. Here the
// processor's side of it: both callbacks must hand their engine the same raw values, sample rate,
// phase and filter memories, and take back the same state, with the parameters set as a host sets
// them and channels beyond the second cleared.
namespace
{
    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
}

TEST (FastPathOracle, BothCallbacksGiveTheSameBlocksAndState)
{
    for (const double rate : { 44100.0, 96000.0 })
        for (int type = 0; type < 7; ++type)
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, type " + std::to_string (type));
            Processor fast, reference;
            const Settings busy { { ParamID::hpFreq, 180.0f }, { ParamID::lpFreq, 4000.0f }, { ParamID::hpRes, 0.5f },
                                  { ParamID::lpRes, 0.7f }, { ParamID::gain, 3.0f }, { ParamID::mix, 0.9f },
                                  { ParamID::wide, 0.4f }, { ParamID::drive, 0.7f }, { ParamID::motion, 0.6f },
                                  { ParamID::time, 0.3f }, { ParamID::type, (float) type } };
            for (auto* p : { &fast, &reference })
            {
                p->prepareToPlay (rate, 512);
                setAll (*p, busy);
            }

            std::mt19937 random ((unsigned) type);
            std::uniform_real_distribution<float> noise (-1.2f, 1.2f);
            for (const int size : { 300, 1, 64, 1000 })
            {
                // Three channels: the third must come back cleared from both.
                juce::AudioBuffer<float> a (3, size);
                for (int c = 0; c < 3; ++c)
                    for (int i = 0; i < size; ++i)
                        a.setSample (c, i, noise (random));
                juce::AudioBuffer<float> b (a);

                juce::MidiBuffer midi;
                fast.processBlock (a, midi);
                reference.processBlockReference (b);
                ASSERT_TRUE (sameBits (a, b)) << "block of " << size;
                ASSERT_EQ (fast.engineSnapshot(), reference.engineSnapshot());

                const float target = (float) (size % 5);
                setAll (fast, { { ParamID::resonator, target }, { ParamID::lpFreq, 900.0f + (float) size } });
                setAll (reference, { { ParamID::resonator, target }, { ParamID::lpFreq, 900.0f + (float) size } });
            }
        }
}
