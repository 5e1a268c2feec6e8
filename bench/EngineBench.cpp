#include "BenchCommon.h"
#include "BenchNames.h"
#include "EngineFormulas.h"
#include "PluginProcessor.h"
#include "VectorEngine.h"

#include <algorithm>
#include <string>
#include <utility>

// Our processBlock over noise, in the configurations a session uses: every drive type driven hard
// with both resonant filters and the width stage on, the modulator off or on each target; the
// closed block; a fresh instance at its defaults; and, as the floor under all of them, the filter
// recursion alone. Each configuration runs on the vector code for the widest instruction set and
// (at two block sizes) on the baseline code.
namespace bench
{
    namespace
    {
        using engine::VectorEngine;

        constexpr float benchDrive = 0.7f;
        constexpr float modulatorDepth = 0.6f;
        constexpr float modulatorRate = 0.3f;
        constexpr int baselineBlockSizes[] = { 32, 512 };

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
            return variant == names::widest ? VectorEngine::InstructionSet::widestAvailable
                                            : VectorEngine::InstructionSet::baseline;
        }

        template <typename Configure>
        void registerOurs (const std::string& variant, const std::string& name, int blockSize, Configure configure)
        {
            benchmark::RegisterBenchmark (name.c_str(), [variant, blockSize, configure] (benchmark::State& state) {
                DuzozodFiltersAudioProcessor::allowWideInstructionSets (variant == names::widest);
                DuzozodFiltersAudioProcessor processor;
                DuzozodFiltersAudioProcessor::allowWideInstructionSets (true);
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
        // step, over the noise as it comes: no shaping, guard, mix or width. Under the same
        // denormal mode as processBlock, set per block as processBlock sets it.
        void registerFloor (const std::string& variant, int blockSize)
        {
            benchmark::RegisterBenchmark (names::floor (variant, blockSize).c_str(), [variant, blockSize] (benchmark::State& state) {
                const auto fs = (float) sampleRate;
                engine::BlockSettings block {};
                block.hpCoefficient = DuzozodFiltersAudioProcessor::filterCoefficient (busyValue (ParamID::hpFreq), fs);
                block.lpCoefficient = DuzozodFiltersAudioProcessor::filterCoefficient (busyValue (ParamID::lpFreq), fs);
                block.hpDamping = DuzozodFiltersAudioProcessor::filterDamping (busyValue (ParamID::hpRes));
                block.lpDamping = DuzozodFiltersAudioProcessor::filterDamping (busyValue (ParamID::lpRes));
                VectorEngine::SvfState highPass[2] {}, lowPass[2] {};

                runBlocks (state, blockSize, [&] (auto& buffer, auto&) {
                    juce::ScopedNoDenormals noDenormals;
                    float* const channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
                    VectorEngine::filtersAlone (instructionSetOf (variant), channels, buffer.getNumSamples(), block,
                                                highPass, lowPass);
                });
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

        for (const int blockSize : baselineBlockSizes)
        {
            registerFloor (names::baselineCode, blockSize);
            registerConfigurations (names::baselineCode, blockSize);
        }
    }
}
