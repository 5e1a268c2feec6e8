// The CLAP plug-in's process and flush, seen from outside as a host calls them: every heap call,
// lock and blocking or I/O call that the calling thread makes inside them is counted, while every
// parameter changes in every block, at odd block lengths, bypassed and not, and after loading a
// state. It counts through ForbiddenCalls, so it is a program of its own.

#include "ClapHost.h"
#include "ForbiddenCalls.h"
#include "HostTestHelpers.h"


using namespace host_testing;

namespace
{
    const claphost::Module& builtModule()
    {
        static const claphost::Module module (DUZOZOD_CLAP_MODULE);
        return module;
    }

    // A value for every parameter and the bypass, different in every block.
    std::vector<claphost::ParamChange> changesOfBlock (const claphost::Plugin& plugin, int block, std::uint32_t frames)
    {
        std::vector<claphost::ParamChange> changes;
        clap_param_info_t info {};
        for (std::uint32_t i = 0; plugin.params().get_info (&plugin.plugin(), i, &info); ++i)
        {
            const double position = std::fmod (0.37 * (block + 1) + 0.11 * i, 1.0);
            changes.push_back ({ info.id, info.min_value + position * (info.max_value - info.min_value), frames / 2 });
        }
        return changes;
    }

    // Runs blocks of the given length with every value moving, each block watched.
    int forbiddenCallsWhileProcessing (claphost::Plugin& plugin, std::uint32_t blockSize, int blocks, bool inPlace)
    {
        juce::AudioBuffer<float> input = testSignal ((int) blockSize), output (2, (int) blockSize);
        float* const* out = inPlace ? input.getArrayOfWritePointers() : output.getArrayOfWritePointers();
        int calls = 0;
        for (int block = 0; block < blocks; ++block)
        {
            const auto changes = changesOfBlock (plugin, block, blockSize);
            forbidden_calls::watch();
            plugin.process (input.getArrayOfWritePointers(), out, blockSize, changes);
            calls += forbidden_calls::stop();
        }
        return calls;
    }
}

TEST (ClapRealtime, ProcessMakesNoHeapLockOrIoCallAtAnyBlockLengthInPlaceOrNot)
{
    for (const std::uint32_t blockSize : { 1u, 17u, 256u, 4096u, 70000u })
        for (const bool inPlace : { false, true })
        {
            claphost::Plugin plugin (builtModule());
            ASSERT_TRUE (plugin.activate (sampleRate, blockSize));
            EXPECT_EQ (forbiddenCallsWhileProcessing (plugin, blockSize, 12, inPlace), 0) << blockSize << " " << inPlace;
        }
}

TEST (ClapRealtime, ProcessAndFlushMakeNoHeapLockOrIoCallAfterLoadingAState)
{
    claphost::Plugin source (builtModule());
    source.flush (changesOfBlock (source, 3, 0));
    const auto state = source.saveState();

    claphost::Plugin plugin (builtModule());
    ASSERT_TRUE (plugin.loadState (state));
    ASSERT_TRUE (plugin.activate (sampleRate, 512));
    EXPECT_EQ (forbiddenCallsWhileProcessing (plugin, 512, 8, false), 0);

    // While active, the host flushes on the audio thread.
    const auto changes = changesOfBlock (plugin, 5, 0);
    forbidden_calls::watch();
    plugin.flush (changes);
    EXPECT_EQ (forbidden_calls::stop(), 0);
}
