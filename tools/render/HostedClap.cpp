// A CLAP plug-in as the framework's plug-in instance: its parameters as the framework's, mapped
// linearly between the plug-in's plain range and 0..1, and every change of a block sent to the
// plug-in at the block's start.
#include "HostedClap.h"

#include "BlockRun.h"
#include "ClapHost.h"
#include "ClapParameters.h"

#include <cmath>

namespace duzozod
{
    namespace
    {
        // The ID a user types for a parameter: our CLAP plug-in numbers each one by a hash of its
        // ID string, which the parameter table gives back; any other parameter goes by its number.
        juce::String idStringOf (clap_id id)
        {
            // Each table ID is hashed and compared in turn, then the bypass name; a number
            // matching neither is typed as itself in decimal.
            for (const auto& p : engine::parameterTable)
                if (clapplugin::idOfName (p.id) == id)
                    return p.id;
            if (clapplugin::idOfName (clapplugin::bypassName) == id)
                return clapplugin::bypassName;
            return juce::String (id);
        }

        // parameterIndexOf is negative for IDs outside the table, such as the bypass name or a
        // plain number, and those get no unit.
        juce::String unitOf (const juce::String& idString)
        {
            const int index = engine::parameterIndexOf (idString.toRawUTF8());
            return index >= 0 ? engine::parameterTable[(size_t) index].unit : "";
        }

        // Holds the plain value itself: setValue only stores it and raises changed, and
        // ClapInstance sends it to the plug-in through takeChange before the next block or state
        // save. getValue reads the stored value, which followPlugin resyncs after a state load.
        class ClapParameter final : public juce::HostedAudioProcessorParameter
        {
        public:
            // plain starts at the default, not at the plug-in's current value. idString is built
            // from info.id, so info must be declared before it, as it is.
            ClapParameter (claphost::Plugin& pluginIn, const clap_param_info_t& infoIn)
                : plugin (pluginIn), info (infoIn), idString (idStringOf (info.id)), unit (unitOf (idString)),
                  plain (info.default_value)
            {
            }

            juce::String getParameterID() const override { return idString; }
            float getValue() const override { return toNormalised (plain); }
            float getDefaultValue() const override { return toNormalised (info.default_value); }
            juce::String getName (int length) const override { return juce::String (info.name).substring (0, length); }
            juce::String getLabel() const override { return unit; }
            bool isDiscrete() const override { return (info.flags & CLAP_PARAM_IS_STEPPED) != 0; }
            int getNumSteps() const override
            {
                // One step per whole number of the plain range: min 0 and max 3 give 4 steps.
                // Continuous parameters get the framework's default count.
                return isDiscrete() ? (int) std::lround (info.max_value - info.min_value) + 1 : juce::AudioProcessor::getDefaultNumParameterSteps();
            }

            void setValue (float normalised) override
            {
                // Clamped to 0..1 first; with a range of 20 to 20000, 0.5 gives 10010. Every call
                // marks a change, so even an unchanged value is sent again.
                plain = info.min_value + (double) juce::jlimit (0.0f, 1.0f, normalised) * (info.max_value - info.min_value);
                changed = true;
            }

            juce::String getText (float normalised, int length) const override
            {
                char text[CLAP_NAME_SIZE] {};
                const double value = info.min_value + (double) normalised * (info.max_value - info.min_value);
                if (!plugin.params().value_to_text (&plugin.plugin(), info.id, value, text, sizeof text))
                    return juce::String (value);
                return juce::String (text).substring (0, length);
            }

            float getValueForText (const juce::String& text) const override
            {
                // Starts at the default, so text that the plug-in does not parse into value maps
                // to the default's position.
                double value = info.default_value;
                plugin.params().text_to_value (&plugin.plugin(), info.id, text.toRawUTF8(), &value);
                return toNormalised (value);
            }

            // The plug-in's value, as after a state was loaded.
            void followPlugin()
            {
                plain = plugin.value (info.id);
                changed = false;
            }

            // The value for the next block, once, if it changed.
            std::optional<claphost::ParamChange> takeChange()
            {
                // Reads and clears the flag together, so each change is taken once and several
                // sets between blocks send only the last value.
                if (!std::exchange (changed, false))
                    return std::nullopt;
                return claphost::ParamChange { info.id, plain };
            }

            bool isBypass() const { return (info.flags & CLAP_PARAM_IS_BYPASS) != 0; }

        private:
            float toNormalised (double value) const
            {
                const double span = info.max_value - info.min_value;
                // Inverse of setValue's mapping; a range of zero width gives 0 instead of a
                // division by zero. With a range of 20 to 20000, 10010 gives 0.5.
                return span > 0.0 ? (float) ((value - info.min_value) / span) : 0.0f;
            }

            claphost::Plugin& plugin;
            const clap_param_info_t info;
            const juce::String idString, unit;
            double plain;
            bool changed = false;
        };

        // The tool prepares each file's render on the worker thread that renders it, as it does
        // with VST3 plug-ins, so it cannot say which thread is CLAP's main thread: it offers no
        // thread check. Each instance is used by one thread at a time.
        claphost::Offers hostOffers()
        {
            claphost::Offers offers;
            offers.threadCheck = false;
            return offers;
        }

        // Presents a claphost::Plugin as a stereo framework processor. The constructor registers
        // one ClapParameter for each info the plug-in reports. processBlock and
        // getStateInformation gather the parameters' pending changes first, so the plug-in sees
        // each setValue before it processes or saves.
        class ClapInstance final : public juce::AudioPluginInstance
        {
        public:
            // Members are built in declaration order: module opens the file, plugin is built from
            // module, and only then does the body query its parameters.
            explicit ClapInstance (const juce::File& file)
                : AudioPluginInstance (BusesProperties()
                                           .withInput ("Input", juce::AudioChannelSet::stereo())
                                           .withOutput ("Output", juce::AudioChannelSet::stereo())),
                  moduleFile (file), module (file.getFullPathName().toStdString())
            {
                const auto& params = plugin.params();
                clap_param_info_t info {};
                // Asks for infos by index until get_info returns false; info is reused and each
                // parameter copies it. If several carry the bypass flag, the last one becomes the
                // bypass parameter.
                for (std::uint32_t i = 0; params.get_info (&plugin.plugin(), i, &info); ++i)
                {
                    auto parameter = std::make_unique<ClapParameter> (plugin, info);
                    if (parameter->isBypass())
                        bypass = parameter.get();
                    changes.push_back (parameter.get());
                    addHostedParameter (std::move (parameter));
                }
                // There is at most one change per parameter, so takeChanges never grows pending
                // past this and processBlock allocates nothing for changes.
                pending.reserve (changes.size());
            }

            ~ClapInstance() override { plugin.deactivate(); }

            void fillInPluginDescription (juce::PluginDescription& d) const override
            {
                d.name = d.descriptiveName = getName();
                d.pluginFormatName = "CLAP";
                d.fileOrIdentifier = moduleFile.getFullPathName();
                d.manufacturerName = plugin.plugin().desc->vendor;
                d.version = plugin.plugin().desc->version;
                d.numInputChannels = d.numOutputChannels = 2;
            }

            const juce::String getName() const override { return plugin.plugin().desc->name; }

            void prepareToPlay (double sampleRate, int maxBlock) override
            {
                // Deactivating first lets a second prepare restart the plug-in with the new rate
                // and largest block. renderFile's prepare at the input's rate, after loadClap's at
                // the loading rate, is such a case.
                plugin.deactivate();
                if (!plugin.activate (sampleRate, (std::uint32_t) maxBlock))
                    throw UserError (moduleFile.getFullPathName().toStdString() + ": the plug-in refused to start");
            }

            void releaseResources() override { plugin.deactivate(); }

            using AudioPluginInstance::processBlock;

            void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
            {
                // The same pointers are passed as input and output, so the plug-in works in place.
                // The changes are gathered before the call so they hold from the block's first
                // sample.
                float* const* channels = buffer.getArrayOfWritePointers();
                plugin.process (channels, channels, (std::uint32_t) buffer.getNumSamples(), takeChanges());
            }

            // A CLAP plug-in tells its tail only through its process status while it runs; ours
            // rings as long as the engine's, which the VST3 plug-in reports.
            double getTailLengthSeconds() const override { return engine::tailSeconds; }

            juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }
            bool acceptsMidi() const override { return false; }
            bool producesMidi() const override { return false; }
            juce::AudioProcessorEditor* createEditor() override { return nullptr; }
            bool hasEditor() const override { return false; }
            int getNumPrograms() override { return 1; }
            int getCurrentProgram() override { return 0; }
            void setCurrentProgram (int) override {}
            const juce::String getProgramName (int) override { return {}; }
            void changeProgramName (int, const juce::String&) override {}
            // The values set since the last block first, so that the state holds them.
            void getStateInformation (juce::MemoryBlock& state) override
            {
                plugin.flush (takeChanges());
                const auto bytes = plugin.saveState();
                state.replaceAll (bytes.data(), bytes.size());
            }

            // The framework's setter cannot report failure, so loadClapState calls loadState
            // itself to learn whether the plug-in refused the state.
            void setStateInformation (const void* data, int size) override { loadState (data, (size_t) size); }

            // On success every parameter re-reads the plug-in's value and drops any unsent change,
            // so a value set before the load is not applied over it afterwards. On failure the
            // parameters are left as they were.
            bool loadState (const void* data, size_t size)
            {
                const auto* bytes = static_cast<const std::uint8_t*> (data);
                if (!plugin.loadState ({ bytes, bytes + size }))
                    return false;
                for (auto* parameter : changes)
                    parameter->followPlugin();
                return true;
            }

        private:
            const std::vector<claphost::ParamChange>& takeChanges()
            {
                pending.clear();
                for (auto* parameter : changes)
                    if (const auto change = parameter->takeChange())
                        pending.push_back (*change);
                return pending;
            }

            const juce::File moduleFile;
            claphost::Module module;
            claphost::Plugin plugin { module, hostOffers() };
            std::vector<ClapParameter*> changes;
            std::vector<claphost::ParamChange> pending;
            ClapParameter* bypass = nullptr;
        };
    }

    bool isClapModule (const juce::File& file) { return file.hasFileExtension ("clap"); }

    bool loadClapState (juce::AudioPluginInstance& clapInstance, const juce::MemoryBlock& state)
    {
        // An instance not made by loadClap fails the cast and gives false, as does a state the
        // plug-in refuses.
        auto* instance = dynamic_cast<ClapInstance*> (&clapInstance);
        return instance != nullptr && instance->loadState (state.getData(), state.getSize());
    }

    std::unique_ptr<juce::AudioPluginInstance> loadClap (const juce::File& file, double sampleRate, int blockSize)
    {
        if (!file.existsAsFile())
            throw UserError (file.getFullPathName().toStdString() + ": no such plug-in");
        try
        {
            auto instance = std::make_unique<ClapInstance> (file);
            // Prepared here so the returned instance is already active. A std::runtime_error from
            // building or starting it is rethrown as a UserError naming the module.
            instance->prepareToPlay (sampleRate, blockSize);
            return instance;
        }
        catch (const std::runtime_error& failure)
        {
            throw UserError ("cannot load " + file.getFullPathName().toStdString() + ": " + failure.what());
        }
    }
}
