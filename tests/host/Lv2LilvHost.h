// A small LV2 host on lilv (Debian's LV2 host library) for the tests: it finds the built bundle as
// hosts do, instantiates the plug-in with the features that a given host offers, plays audio with
// control values set on the ports, and saves and restores state through lilv. May use lilv, LV2's
// headers, the LV2 plug-in's port layout and the framework's audio buffers.
#pragma once

#include "PortLayout.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace lv2_host
{
    // What a host offers at instantiation. Block-length options come as the 4-byte integers that
    // LV2 defines, or as 8-byte values under the same 4-byte integer type (as one host sends them).
    struct FeatureSet
    {
        enum class BlockLengthOptions
        {
            none,
            fourBytes,
            eightBytes
        };

        const char* host;
        bool uridMap;
        bool boundedBlockLength;
        BlockLengthOptions blockLengths;
    };

    // Everything a host offers: URID map, bounded block length and 4-byte block-length options.
    FeatureSet everything();

    // The world with the built bundle and LV2's own vocabulary loaded, and the host's URID map.
    class World
    {
    public:
        explicit World (const std::string& lv2Folder);
        ~World();

        LilvWorld* get() const noexcept { return world; }
        const LilvPlugin* plugin() const;
        LilvNode* uri (const char* text) const; // the caller frees it
        float numberOf (const void* atomBody, uint32_t size, LV2_URID type);

        LV2_URID_Map map;
        LV2_URID_Unmap unmap;

    private:
        LilvWorld* world;
        std::vector<std::string> uris; // URID n names uris[n - 1]
    };

    class Instance
    {
    public:
        Instance (World&, const FeatureSet&, double sampleRate);
        ~Instance();

        bool exists() const noexcept { return instance != nullptr; }

        // The value a port holds until the host changes it: its default at first.
        void set (const std::string& symbol, float value);
        float get (const std::string& symbol) const;

        // Plays the audio through in blocks as a host does (activated, run, deactivated) and
        // returns what came out.
        juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input, int blockSize);

        // Run by run, as a host's audio thread drives it: connected to the given buffers and
        // activated, then one run at a time with port values set between runs by port index.
        void prepare (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output);
        void setPort (uint32_t port, float value) noexcept { controls[port] = value; }
        void runOnce (int numSamples) noexcept { lilv_instance_run (instance, (uint32_t) numSamples); }

        // The instance's state as lilv saves it (port values and the plug-in's own), as Turtle.
        std::string savedState (const char* stateUri = "urn:test:state");
        // Restores a state given as Turtle, port values included, as lilv restores it.
        void restore (const std::string& turtle);

    private:
        uint32_t portIndex (const std::string& symbol) const;

        World& world;
        std::vector<LV2_Options_Option> options;
        std::vector<LV2_Feature> featureStore;
        std::vector<const LV2_Feature*> features;
        std::array<float, lv2port::count> controls {};
        LilvInstance* instance = nullptr;

        std::int64_t longBlockLength = 0;
        std::int32_t intBlockLength = 0;
        float sampleRateValue = 0.0f;
    };
}
