/*
 * Registers, for each block size in blockSizes, three benchmarks that feed the same runBlocks
 * loop: a chain built from the framework's dsp classes and two chains of LV2 plug-ins loaded by
 * URI. One LV2 format manager is created on first use and shared. loadLv2 finds a plug-in by its
 * URI, creates it, sets its parameters from text by port symbol and prepares it. HostedChain runs
 * the loaded plug-ins in series, in place. A plug-in that cannot be loaded turns its benchmark
 * into a skipped one that carries the error text, so the rest of the run goes on.
 */
#include "BenchCommon.h"
#include "BenchNames.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <iostream>
#include <memory>

// The peers, processing the same noise at the same rate and block sizes: the chain a developer
// would assemble from the framework's own DSP classes, and free third-party plug-ins hosted
// through the framework's LV2 hosting layer.
namespace bench
{
    namespace
    {
        constexpr float highPassHz = 180.0f;
        constexpr float lowPassHz = 4000.0f;
        constexpr float peerResonance = 2.0f;
        constexpr float driveGain = 5.2f; // 1 + 6 * 0.7, as our tanh curve at drive 0.7
        constexpr float wetShare = 0.9f;

        // std::tanh is overloaded, so this wrapper gives WaveShaper a single float function to
        // hold.
        float tanhCurve (float x) { return std::tanh (x); }

        // Gain, tanh shaper, resonant high-pass then low-pass, dry/wet.
        class JuceDspChain
        {
        public:
            explicit JuceDspChain (int blockSize)
            {
                // Every parameter is set before prepare, which is called once with the block size
                // this benchmark uses.
                const juce::dsp::ProcessSpec setup { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
                gain.setGainLinear (driveGain);
                highPass.setType (juce::dsp::StateVariableTPTFilterType::highpass);
                highPass.setCutoffFrequency (highPassHz);
                highPass.setResonance (peerResonance);
                lowPass.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
                lowPass.setCutoffFrequency (lowPassHz);
                lowPass.setResonance (peerResonance);
                mixer.setWetMixProportion (wetShare);

                gain.prepare (setup);
                highPass.prepare (setup);
                lowPass.prepare (setup);
                mixer.prepare (setup);
            }

            void process (juce::AudioBuffer<float>& buffer)
            {
                juce::dsp::AudioBlock<float> block (buffer);
                juce::dsp::ProcessContextReplacing<float> context (block);
                // The block is processed in place, so the dry copy has to be taken before the gain
                // overwrites it. mixWetSamples then blends that copy back in at 0.9 wet and 0.1
                // dry.
                mixer.pushDrySamples (block);
                gain.process (context);
                shaper.process (context);
                highPass.process (context);
                lowPass.process (context);
                mixer.mixWetSamples (block);
            }

        private:
            juce::dsp::Gain<float> gain;
            juce::dsp::WaveShaper<float> shaper { tanhCurve };
            juce::dsp::StateVariableTPTFilter<float> highPass, lowPass;
            juce::dsp::DryWetMixer<float> mixer;
        };

        //======================================================================
        struct PluginSetup
        {
            const char* uri;
            std::vector<std::pair<const char*, const char*>> values; // port symbol, value as text
        };

        juce::AudioPluginFormatManager& lv2Formats()
        {
            // This function-local static is initialised once, on the first call, and lives until
            // the program exits; every benchmark shares it.
            static const auto manager = [] {
                auto m = std::make_unique<juce::AudioPluginFormatManager>();
                m->addFormat (new juce::LV2PluginFormat());
                return m;
            }();
            return *manager;
        }

        std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const PluginSetup& setup, int blockSize, juce::String& error)
        {
            // Index 0 is the only format added, the LV2 one.
            auto* format = lv2Formats().getFormat (0);
            juce::OwnedArray<juce::PluginDescription> found;
            // The URI serves as the file identifier here; an empty result means no installed
            // plug-in has that URI.
            format->findAllTypesForFile (found, setup.uri);
            if (found.isEmpty())
            {
                error = juce::String ("not installed: ") + setup.uri;
                return nullptr;
            }

            // Only the first match is used; if creation fails, the reason is left in error for the
            // caller.
            auto instance = lv2Formats().createPluginInstance (*found[0], sampleRate, blockSize, error);
            if (instance == nullptr)
                return nullptr;

            // Each setup value goes to the hosted parameter whose ID is "sym:" followed by the
            // port symbol. The text is converted by the plug-in's own getValueForText, so
            // "12dB/oct Highpass" or "180" is read the way the plug-in shows it. A symbol that
            // matches no parameter is skipped without notice.
            for (const auto& [symbol, text] : setup.values)
                for (auto* param : instance->getParameters())
                    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
                        hosted != nullptr && hosted->getParameterID() == juce::String ("sym:") + symbol)
                        param->setValueNotifyingHost (param->getValueForText (text));

            // Preparing after the parameters are set means processing starts with those values.
            instance->prepareToPlay (sampleRate, blockSize);
            return instance;
        }

        // Plug-ins in series, each processing the whole block in place.
        class HostedChain
        {
        public:
            // Loading stops at the first plug-in that fails, leaving its reason in error. Plug-ins
            // already loaded stay in the vector and are released by the destructor.
            HostedChain (const std::vector<PluginSetup>& setups, int blockSize)
            {
                for (const auto& setup : setups)
                {
                    auto instance = loadLv2 (setup, blockSize, error);
                    if (instance == nullptr)
                        return;
                    plugins.push_back (std::move (instance));
                }
            }

            ~HostedChain()
            {
                // This pairs with the prepareToPlay in loadLv2, before each unique_ptr deletes its
                // instance.
                for (auto& p : plugins)
                    p->releaseResources();
            }

            bool ready() const { return error.isEmpty(); }
            const juce::String& failure() const { return error; }

            // Every plug-in gets the same buffer and MIDI buffer, so each one's output becomes the
            // next one's input.
            void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
            {
                for (auto& p : plugins)
                    p->processBlock (buffer, midi);
            }

        private:
            std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
            juce::String error;
        };

        // The values restate this file's constants as text: 180 Hz and 4000 Hz cutoffs, resonance
        // 2, mix 0.9.
        const std::vector<PluginSetup> fullFeaturedPeer {
            { "http://calf.sourceforge.net/plugins/Filter", { { "mode", "12dB/oct Highpass" }, { "freq", "180" }, { "res", "2" } } },
            { "http://calf.sourceforge.net/plugins/Filter", { { "mode", "12dB/oct Lowpass" }, { "freq", "4000" }, { "res", "2" } } },
            { "http://calf.sourceforge.net/plugins/Saturator", { { "drive", "5" }, { "mix", "0.9" } } },
        };

        const std::vector<PluginSetup> leanPeer {
            { "http://drobilla.net/plugins/mda/RezFilter", { { "freq", "0.5" }, { "res", "0.7" } } },
            { "http://drobilla.net/plugins/mda/Overdrive", { { "drive", "0.7" } } },
        };

        void registerHosted (const char* name, const std::vector<PluginSetup>& setups, int blockSize)
        {
            // setups is captured by reference; this is safe because both vectors are
            // namespace-scope constants that outlive every registered benchmark. Each run of the
            // benchmark loads fresh instances before runBlocks.
            benchmark::RegisterBenchmark (names::peer (name, blockSize).c_str(), [&setups, blockSize] (benchmark::State& state) {
                HostedChain chain (setups, blockSize);
                if (!chain.ready())
                {
                    // The benchmark returns before any iteration, so a missing plug-in shows up as
                    // an error line instead of a timing.
                    state.SkipWithError (chain.failure().toRawUTF8());
                    return;
                }
                runBlocks (state, blockSize, [&chain] (auto& buffer, auto& midi) { chain.process (buffer, midi); });
            });
        }
    }

    void registerPeerBenchmarks()
    {
        for (const int blockSize : blockSizes)
        {
            benchmark::RegisterBenchmark (names::peer (names::peerJuceDsp, blockSize).c_str(), [blockSize] (benchmark::State& state) {
                JuceDspChain chain (blockSize);
                // This chain takes no MIDI, so the MIDI buffer is ignored.
                runBlocks (state, blockSize, [&chain] (auto& buffer, auto&) { chain.process (buffer); });
            });

            registerHosted (names::peerCalf, fullFeaturedPeer, blockSize);
            registerHosted (names::peerMda, leanPeer, blockSize);
        }
    }
}
