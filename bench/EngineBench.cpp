#include "BenchCommon.h"
#include "BenchNames.h"
#include "PluginProcessor.h"

#include <string>

// Our processBlock over noise, in the configurations a session uses: every drive type driven hard
// with both resonant filters and the width stage on, the modulator off or on each target; the
// closed block; and a fresh instance at its defaults.
namespace bench
{
    namespace
    {
        constexpr float benchDrive = 0.7f;
        constexpr float modulatorDepth = 0.6f;
        constexpr float modulatorRate = 0.3f;
        constexpr int summaryBlockSize = 512;

        // Both filters active with resonance, gain and width on, a touch of dry signal.
        const Settings busySettings { { ParamID::hpFreq, 180.0f }, { ParamID::lpFreq, 4000.0f },
                                      { ParamID::hpRes, 0.5f }, { ParamID::lpRes, 0.7f },
                                      { ParamID::gain, 3.0f }, { ParamID::mix, 0.9f },
                                      { ParamID::wide, 0.4f }, { ParamID::time, modulatorRate },
                                      { ParamID::drive, benchDrive } };

        template <typename Configure>
        void registerOurs (const std::string& name, int blockSize, Configure configure)
        {
            benchmark::RegisterBenchmark (name.c_str(), [blockSize, configure] (benchmark::State& state)
            {
                DuzozodFiltersAudioProcessor processor;
                configure (processor);
                processor.prepareToPlay (sampleRate, blockSize);
                runBlocks (state, blockSize, [&processor] (auto& buffer, auto& midi) { processor.processBlock (buffer, midi); });
            });
        }
    }

    void registerEngineBenchmarks()
    {
        for (const int blockSize : blockSizes)
        {
            for (int type = 0; type < names::numDriveTypes; ++type)
            {
                registerOurs (names::ours (type, names::modulatorOff, blockSize), blockSize, [type] (auto& p)
                {
                    setAll (p, busySettings);
                    setAll (p, { { ParamID::type, (float) type }, { ParamID::motion, 0.0f } });
                });

                for (int target = 0; target < names::numTargets; ++target)
                    registerOurs (names::ours (type, names::targets[target], blockSize), blockSize, [type, target] (auto& p)
                    {
                        setAll (p, busySettings);
                        setAll (p, { { ParamID::type, (float) type }, { ParamID::resonator, (float) target },
                                     { ParamID::motion, modulatorDepth } });
                    });
            }

            registerOurs (names::oursClosed (blockSize), blockSize, [] (auto& p)
            {
                setAll (p, busySettings);
                setAll (p, { { ParamID::lpFreq, 200.0f } });
            });

            registerOurs (names::oursDefaults (blockSize), blockSize, [] (auto&) {});
        }

        // The baseline instruction set, for the heaviest and the lightest drive type.
        for (const int type : { 0, names::numDriveTypes - 1 })
            for (const auto* modulation : { names::modulatorOff, names::targets[0] })
                benchmark::RegisterBenchmark (names::baseline (type, modulation, summaryBlockSize).c_str(),
                                              [type, modulation] (benchmark::State& state)
                {
                    DuzozodFiltersAudioProcessor::allowWideInstructionSets (false);
                    DuzozodFiltersAudioProcessor processor;
                    DuzozodFiltersAudioProcessor::allowWideInstructionSets (true);
                    setAll (processor, busySettings);
                    setAll (processor, { { ParamID::type, (float) type },
                                         { ParamID::motion, std::string (modulation) == names::modulatorOff ? 0.0f : modulatorDepth } });
                    processor.prepareToPlay (sampleRate, summaryBlockSize);
                    runBlocks (state, summaryBlockSize, [&processor] (auto& buffer, auto& midi) { processor.processBlock (buffer, midi); });
                });
    }
}
