// The lilv test host: the world, the host's URID map and features, and an instance's ports, runs
// and state.
#include "Lv2LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>

#include <cstdlib>
#include <stdexcept>

namespace lv2_host
{
    namespace
    {
        // Offered as the minimum, maximum and nominal block length: 131072 samples, more than the
        // 100000 samples the tests hand over in one run.
        constexpr int largestTestBlock = 1 << 17;

        // Finds a URI by linear search, and appends it when it is new. URIDs start at 1, so the
        // URID n names uris[n - 1]: the first URI mapped gets 1, the second gets 2, and mapping
        // the first again gives 1 again.
        LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& uris = *static_cast<std::vector<std::string>*> (handle);
            for (size_t i = 0; i < uris.size(); ++i)
                if (uris[i] == uri)
                    return (LV2_URID) (i + 1);
            uris.emplace_back (uri);
            return (LV2_URID) uris.size();
        }

        // Returns nullptr for 0 and for any URID past the vector's end.
        const char* unmapUrid (LV2_URID_Unmap_Handle handle, LV2_URID urid)
        {
            const auto& uris = *static_cast<std::vector<std::string>*> (handle);
            return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
        }
    }

    FeatureSet everything()
    {
        return { "every feature", true, true, FeatureSet::BlockLengthOptions::fourBytes };
    }

    World::World (const std::string& lv2Folder) : world (lilv_world_new())
    {
        // Map and unmap share the same vector as their handle, so a URID from one is always
        // understood by the other.
        map = { &uris, mapUri };
        unmap = { &uris, unmapUrid };
        // The build's folder first, then the system's, where LV2's own vocabulary (its Turtle files) lives.
        LilvNode* path = lilv_new_string (world, (lv2Folder + ":/usr/lib/lv2").c_str());
        // The path has to be set before lilv_world_load_all, which loads the bundles found in the
        // folders it names.
        lilv_world_set_option (world, LILV_OPTION_LV2_PATH, path);
        lilv_node_free (path);
        lilv_world_load_all (world);
    }

    World::~World() { lilv_world_free (world); }

    // lilv hands a port value over as the atom type of its literal: a decimal as a double, a whole
    // number as an integer.
    float World::numberOf (const void* value, uint32_t size, LV2_URID type)
    {
        // Compares the type against URIDs from this world's own map. That is the map lilv used to
        // read the state, so the numbers agree. Mapping a URI not yet seen only appends it, and
        // such a URI cannot match the type.
        const auto is = [&] (const char* uri, size_t expectedSize) { return type == map.map (map.handle, uri) && size == expectedSize; };
        if (is (LV2_ATOM__Float, sizeof (float)))
            return *static_cast<const float*> (value);
        if (is (LV2_ATOM__Double, sizeof (double)))
            return (float) *static_cast<const double*> (value);
        if (is (LV2_ATOM__Int, sizeof (std::int32_t)))
            return (float) *static_cast<const std::int32_t*> (value);
        if (is (LV2_ATOM__Long, sizeof (std::int64_t)))
            return (float) *static_cast<const std::int64_t*> (value);
        // Reached for any other type, and for a known type whose size does not match.
        throw std::invalid_argument ("a port value that is no number");
    }

    LilvNode* World::uri (const char* text) const { return lilv_new_uri (world, text); }

    const LilvPlugin* World::plugin() const
    {
        // The plug-in is looked up on every call; the call throws when the loaded bundles do not
        // hold DUZOZOD_LV2_URI.
        LilvNode* pluginUri = uri (DUZOZOD_LV2_URI);
        const LilvPlugin* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
        lilv_node_free (pluginUri);
        if (found == nullptr)
            throw std::runtime_error ("the LV2 plug-in is not found in the build's folder");
        return found;
    }

    Instance::Instance (World& w, const FeatureSet& offered, double sampleRate) : world (w)
    {
        const auto intType = world.map.map (world.map.handle, LV2_ATOM__Int);
        const bool eightBytes = offered.blockLengths == FeatureSet::BlockLengthOptions::eightBytes;
        // Both integer widths hold the same length. The eightBytes case still labels its 8-byte
        // value with the 4-byte atom:Int type.
        longBlockLength = intBlockLength = largestTestBlock;
        sampleRateValue = (float) sampleRate;
        // Each option keeps a pointer into this object, so the Instance must stay in place while
        // the plug-in may read its options.
        const void* blockLength = eightBytes ? (const void*) &longBlockLength : (const void*) &intBlockLength;
        const uint32_t size = eightBytes ? sizeof longBlockLength : sizeof intBlockLength;
        if (offered.blockLengths != FeatureSet::BlockLengthOptions::none)
            for (const char* key : { LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__nominalBlockLength })
                options.push_back ({ LV2_OPTIONS_INSTANCE, 0, world.map.map (world.map.handle, key), size, intType, blockLength });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, world.map.map (world.map.handle, LV2_PARAMETERS__sampleRate),
                             sizeof sampleRateValue, world.map.map (world.map.handle, LV2_ATOM__Float), &sampleRateValue });
        // The entry with key 0 and a null value ends the options list, as LV2 requires.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        if (offered.uridMap)
        {
            featureStore.push_back ({ LV2_URID__map, &world.map });
            featureStore.push_back ({ LV2_URID__unmap, &world.unmap });
        }
        if (offered.boundedBlockLength)
            featureStore.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
        // The options feature, and with it the sample-rate option, is offered only when
        // block-length options are. Every push to options is already done by this point, so
        // options.data() stays valid.
        if (offered.blockLengths != FeatureSet::BlockLengthOptions::none)
            featureStore.push_back ({ LV2_OPTIONS__options, options.data() });
        // The pointers are taken only after featureStore is complete, because a later push_back
        // could reallocate the vector and leave them dangling.
        for (auto& feature : featureStore)
            features.push_back (&feature);
        // LV2 expects the feature list to end with a null pointer.
        features.push_back (nullptr);

        const LilvPlugin* plugin = world.plugin();
        for (uint32_t port = 0; port < lilv_plugin_get_num_ports (plugin); ++port)
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, lilv_plugin_get_port_by_index (plugin, port), &defaultValue, nullptr, nullptr);
            // A port without a default starts at 0. This includes the audio ports, which play and
            // prepare connect to buffers later.
            controls[port] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
        }

        // Instantiation can fail and return null; exists() reports that. It connects numParameters
        // + 1 ports from firstParameter onward, each to its own slot in controls, so set() and
        // setPort() reach the plug-in at its next run without reconnecting.
        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance != nullptr)
            for (int parameter = 0; parameter <= engine::numParameters; ++parameter)
                lilv_instance_connect_port (instance, lv2port::firstParameter + (uint32_t) parameter,
                                            &controls[lv2port::firstParameter + (size_t) parameter]);
    }

    Instance::~Instance()
    {
        if (instance != nullptr)
            lilv_instance_free (instance);
    }

    // Throws when the plug-in has no port with that symbol.
    uint32_t Instance::portIndex (const std::string& symbol) const
    {
        LilvNode* name = lilv_new_string (world.get(), symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol (world.plugin(), name);
        lilv_node_free (name);
        if (port == nullptr)
            throw std::invalid_argument ("no port " + symbol);
        return lilv_port_get_index (world.plugin(), port);
    }

    void Instance::set (const std::string& symbol, float value) { controls[portIndex (symbol)] = value; }
    float Instance::get (const std::string& symbol) const { return controls[portIndex (symbol)]; }

    juce::AudioBuffer<float> Instance::play (const juce::AudioBuffer<float>& input, int blockSize)
    {
        // The output is always stereo. One pair of block-sized buffers is reused for every run, so
        // a final short block, such as 232 samples after three blocks of 256 out of 1000, runs
        // with only that many samples.
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        std::vector<float> in[2], out[2];
        for (int channel = 0; channel < 2; ++channel)
        {
            in[channel].resize ((size_t) blockSize);
            out[channel].resize ((size_t) blockSize);
            lilv_instance_connect_port (instance, lv2port::audioInputs[channel], in[channel].data());
            lilv_instance_connect_port (instance, lv2port::audioOutputs[channel], out[channel].data());
        }

        // Each call to play activates the instance and deactivates it again, so the plug-in's
        // activate and deactivate run once per call.
        lilv_instance_activate (instance);
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int length = std::min (blockSize, input.getNumSamples() - start);
            for (int channel = 0; channel < 2; ++channel)
                std::copy_n (input.getReadPointer (channel, start), length, in[channel].data());
            lilv_instance_run (instance, (uint32_t) length);
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, start, out[channel].data(), length);
        }
        lilv_instance_deactivate (instance);
        return output;
    }

    void Instance::prepare (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            // The input buffer is connected through a cast away from const because the connect
            // call takes a non-const pointer. Both buffers must outlive every runOnce, and
            // numSamples must not exceed their length.
            lilv_instance_connect_port (instance, lv2port::audioInputs[channel], const_cast<float*> (input.getReadPointer (channel)));
            lilv_instance_connect_port (instance, lv2port::audioOutputs[channel], output.getWritePointer (channel));
        }
        lilv_instance_activate (instance);
    }

    std::string Instance::savedState (const char* stateUri)
    {
        // lilv asks for each port's value through this callback. The callback hands over the
        // port's slot in controls as a float, so a saved state always records the port values as
        // xsd:float.
        LilvState* state = lilv_state_new_from_instance (
            world.plugin(), instance, &world.map, nullptr, nullptr, nullptr, nullptr,
            [] (const char* symbol, void* host, uint32_t* size, uint32_t* type) -> const void* {
                auto& self = *static_cast<Instance*> (host);
                auto& slot = self.controls[self.portIndex (symbol)];
                *size = sizeof slot;
                *type = self.world.map.map (self.world.map.handle, LV2_ATOM__Float);
                return &slot;
            },
            this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
        // The state's subject is stateUri. The Turtle text comes from lilv's allocator and is
        // copied into a std::string before lilv_free releases it.
        char* text = lilv_state_to_string (world.get(), &world.map, &world.unmap, state, stateUri, nullptr);
        std::string turtle (text);
        lilv_free (text);
        lilv_state_free (state);
        return turtle;
    }

    void Instance::restore (const std::string& turtle)
    {
        // Text that lilv cannot parse as a state throws, and nothing is restored.
        LilvState* state = lilv_state_new_from_string (world.get(), &world.map, turtle.c_str());
        if (state == nullptr)
            throw std::invalid_argument ("lilv cannot read the state");
        lilv_state_restore (
            state, instance,
            [] (const char* symbol, void* host, const void* value, uint32_t size, uint32_t type) {
                auto& self = *static_cast<Instance*> (host);
                LilvNode* name = lilv_new_string (self.world.get(), symbol);
                const bool known = lilv_plugin_get_port_by_symbol (self.world.plugin(), name) != nullptr;
                lilv_node_free (name);
                // Values for symbols that are not ports of the plug-in are skipped. For known
                // ports, numberOf converts double, integer and long literals to float and throws
                // for anything else.
                if (known)
                    self.set (symbol, self.world.numberOf (value, size, type));
            },
            this, 0, features.data());
        lilv_state_free (state);
    }
}
