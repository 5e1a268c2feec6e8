#include "AllocationCounter.h"
#include "BenchCommon.h"
#include "BenchNames.h"
#include "PluginProcessor.h"

#include <memory>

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

        // sizeof plus the heap that construction and preparation leave allocated.
        void instanceMemory (benchmark::State& state)
        {
            double bytes = 0.0;

            for (auto _ : state)
            {
                const auto heapBefore = liveHeapBytes();
                auto processor = std::make_unique<DuzozodFiltersAudioProcessor>();
                processor->prepareToPlay (sampleRate, sessionBlockSize);
                bytes = (double) (liveHeapBytes() - heapBefore);
                benchmark::DoNotOptimize (processor.get());
            }

            state.counters[names::memoryCounter] = bytes;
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
