#include "AllocationCounter.h"
#include "BenchCommon.h"
#include "BenchNames.h"
#include "PluginProcessor.h"

#include <memory>
#include <vector>

// What a session with many instances pays besides the audio: creating an instance, saving and
// loading its state, opening its editor, and the memory each one holds.
namespace bench
{
    namespace
    {
        constexpr int sessionBlockSize = 512;

        void createAndPrepare (benchmark::State& state)
        {
            for (auto _ : state)
            {
                DuzozodFiltersAudioProcessor processor;
                processor.prepareToPlay (sampleRate, sessionBlockSize);
                benchmark::DoNotOptimize (&processor);
            }
        }

        void saveState (benchmark::State& state)
        {
            DuzozodFiltersAudioProcessor processor;
            setPlain (processor, ParamID::drive, 0.7f);

            for (auto _ : state)
            {
                juce::MemoryBlock blob;
                processor.getStateInformation (blob);
                benchmark::DoNotOptimize (blob.getData());
            }
        }

        void loadState (benchmark::State& state)
        {
            DuzozodFiltersAudioProcessor source, processor;
            setPlain (source, ParamID::drive, 0.7f);
            juce::MemoryBlock blob;
            source.getStateInformation (blob);

            for (auto _ : state)
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }

        // Construction, layout and a first paint into an image: what the host waits for before
        // the window shows, without needing a display.
        void openEditor (benchmark::State& state)
        {
            DuzozodFiltersAudioProcessor processor;

            for (auto _ : state)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
                auto image = editor->createComponentSnapshot (editor->getLocalBounds());
                benchmark::DoNotOptimize (image.getWidth());
            }
        }

        // What a prepared instance holds: its object (sizeof) and the heap it keeps, measured as
        // the growth of the live heap over a batch of instances kept alive together, so that
        // one-off allocations and releases elsewhere in the program average out.
        void instanceMemory (benchmark::State& state)
        {
            constexpr int batch = 32;
            double bytesPerInstance = 0.0;

            for (auto _ : state)
            {
                std::vector<std::unique_ptr<DuzozodFiltersAudioProcessor>> instances;
                instances.reserve (batch);
                const auto heapBefore = liveHeapBytes();

                for (int i = 0; i < batch; ++i)
                {
                    instances.push_back (std::make_unique<DuzozodFiltersAudioProcessor>());
                    instances.back()->prepareToPlay (sampleRate, sessionBlockSize);
                }

                bytesPerInstance = ((double) liveHeapBytes() - (double) heapBefore) / batch;
                benchmark::DoNotOptimize (instances.data());
            }

            state.counters[names::memoryCounter] = bytesPerInstance;
        }
    }

    void registerScaleBenchmarks()
    {
        benchmark::RegisterBenchmark (names::creation, createAndPrepare)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (names::stateSave, saveState)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (names::stateLoad, loadState)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark (names::editorOpen, openEditor)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark (names::memory, instanceMemory)->Unit (benchmark::kMicrosecond);
    }
}
