#include "BenchCommon.h"
#include "BenchNames.h"
#include "EngineFormulas.h"
#include "PluginProcessor.h"
#include "VectorEngine.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Our processBlock over noise, in the configurations a session uses: every drive type driven hard
// with both resonant filters and the width stage on, the modulator off or on each target; the
// closed block; a fresh instance at its defaults; and, as the floor under all of them, the filter
// recursion alone. Each configuration runs on the vector code for the widest instruction set and
// (at two block sizes) on the baseline code and the portable code.
namespace bench
{
    namespace
    {
        using engine::VectorEngine;

        constexpr float benchDrive = 0.7f;
        constexpr float modulatorDepth = 0.6f;
        constexpr float modulatorRate = 0.3f;
        constexpr int otherVariantBlockSizes[] = { 32, 512 };

        // Both filters active with resonance, gain and width on, a touch of dry signal.
        const Settings busySettings { { ParamID::hpFreq, 180.0f }, { ParamID::lpFreq, 4000.0f }, { ParamID::hpRes, 0.5f }, { ParamID::lpRes, 0.7f }, { ParamID::gain, 3.0f }, { ParamID::mix, 0.9f }, { ParamID::wide, 0.4f }, { ParamID::time, modulatorRate }, { ParamID::drive, benchDrive } };

        float busyValue (const char* id)
        {
            return std::find_if (busySettings.begin(), busySettings.end(),
                                 [id] (const auto& setting) { return std::string (setting.id) == id; })
                ->plainValue;
        }

        VectorEngine::InstructionSet instructionSetOf (const std::string& variant)
        {
            if (variant == names::widest)
                return VectorEngine::InstructionSet::widestAvailable;
            return variant == names::baselineCode ? VectorEngine::InstructionSet::baseline
                                                  : VectorEngine::InstructionSet::portable;
        }

        // The noise that every chain processes, left and right interleaved.
        std::vector<float> interleavedNoise()
        {
            constexpr int length = 1 << 15;
            juce::AudioBuffer<float> buffer (numChannels, length);
            NoiseSource().fill (buffer);
            std::vector<float> pairs ((size_t) (2 * length));
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < numChannels; ++c)
                    pairs[(size_t) (2 * i + c)] = buffer.getSample (c, i);
            return pairs;
        }

        template <typename Configure>
        void registerOurs (const std::string& variant, const std::string& name, int blockSize, Configure configure)
        {
            benchmark::RegisterBenchmark (name.c_str(), [variant, blockSize, configure] (benchmark::State& state) {
                VectorEngine::useInstructionSet (instructionSetOf (variant));
                DuzozodFiltersAudioProcessor processor;
                VectorEngine::useInstructionSet (VectorEngine::InstructionSet::widestAvailable);
                configure (processor);
                processor.prepareToPlay (sampleRate, blockSize);
                runBlocks (state, blockSize, [&processor] (auto& buffer, auto& midi) { processor.processBlock (buffer, midi); });
            });
        }

        // Every drive type with the modulator off and on each of its targets.
        void registerConfigurations (const std::string& variant, int blockSize)
        {
            for (int type = 0; type < names::numDriveTypes; ++type)
            {
                registerOurs (variant, names::configuration (variant, type, names::modulatorOff, blockSize), blockSize,
                              [type] (auto& p) {
                    setAll (p, busySettings);
                    setAll (p, { { ParamID::type, (float) type }, { ParamID::motion, 0.0f } });
                });

                for (int target = 0; target < names::numTargets; ++target)
                    registerOurs (variant, names::configuration (variant, type, names::targets[target], blockSize), blockSize,
                                  [type, target] (auto& p) {
                        setAll (p, busySettings);
                        setAll (p, { { ParamID::type, (float) type }, { ParamID::resonator, (float) target }, { ParamID::motion, modulatorDepth } });
                    });
            }
        }

        // Both filters of both channels with the busy settings' coefficients and the engine's own
        // steps, over interleaved noise prepared beforehand: no shaping, guard, mix or width, and no
        // copy into a buffer either. Under the same denormal mode as processBlock, set per block as
        // processBlock sets it.
        void registerFloor (const std::string& variant, int blockSize)
        {
            benchmark::RegisterBenchmark (names::floor (variant, blockSize).c_str(), [variant, blockSize] (benchmark::State& state) {
                const auto fs = (float) sampleRate;
                engine::BlockSettings block {};
                block.hpCoefficient = DuzozodFiltersAudioProcessor::filterCoefficient (busyValue (ParamID::hpFreq), fs);
                block.lpCoefficient = DuzozodFiltersAudioProcessor::filterCoefficient (busyValue (ParamID::lpFreq), fs);
                block.hpDamping = DuzozodFiltersAudioProcessor::filterDamping (busyValue (ParamID::hpRes));
                block.lpDamping = DuzozodFiltersAudioProcessor::filterDamping (busyValue (ParamID::lpRes));
                engine::FilterMemories memories {};

                const auto input = interleavedNoise();
                std::vector<float> output ((size_t) (2 * blockSize));
                const int numBlocks = (int) input.size() / (2 * blockSize);
                int position = 0;

                for (auto _ : state)
                {
                    juce::ScopedNoDenormals noDenormals;
                    VectorEngine::filtersAlone (instructionSetOf (variant), input.data() + 2 * blockSize * position,
                                                output.data(), blockSize, block, memories);
                    benchmark::DoNotOptimize (output.data());
                    benchmark::ClobberMemory();
                    position = (position + 1) % numBlocks;
                }

                countChannelSamples (state, blockSize);
            });
        }
    }

    void registerEngineBenchmarks()
    {
        for (const int blockSize : blockSizes)
        {
            registerFloor (names::widest, blockSize);
            registerConfigurations (names::widest, blockSize);

            registerOurs (names::widest, names::oursClosed (blockSize), blockSize, [] (auto& p) {
                setAll (p, busySettings);
                setAll (p, { { ParamID::lpFreq, 200.0f } });
            });

            registerOurs (names::widest, names::oursDefaults (blockSize), blockSize, [] (auto&) {});
        }

        for (const auto* variant : { names::baselineCode, names::portableCode })
            for (const int blockSize : otherVariantBlockSizes)
            {
                registerFloor (variant, blockSize);
                registerConfigurations (variant, blockSize);
            }
    }
}
