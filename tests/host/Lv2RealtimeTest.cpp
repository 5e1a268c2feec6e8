// The LV2 plug-in's run(), seen from outside as a host calls it: every heap call, lock and
// blocking or I/O call that the calling thread makes inside run() is counted, while every control
// port changes in every block, at odd block lengths, bypassed and not, and after restoring a state
// of this build and of the earlier one.
//
// It counts through ForbiddenCalls, so it is a program of its own.

#include "HostTestHelpers.h"
#include "Lv2LilvHost.h"

#include "ForbiddenCalls.h"


using namespace host_testing;

namespace
{
    // Runs with every control port moved in every block, watched.
    int forbiddenCallsWhileRunning (lv2_host::Instance& instance, int blockSize, int blocks)
    {
        const juce::AudioBuffer<float> input = testSignal (blockSize);
        juce::AudioBuffer<float> output (2, blockSize);
        instance.prepare (input, output);
        int forbiddenCalls = 0;
        for (int block = 0; block < blocks; ++block)
        {
            for (int parameter = 0; parameter < engine::numParameters; ++parameter)
            {
                const auto& p = engine::parameterTable[(size_t) parameter];
                const float position = std::fmod (0.37f * (float) (block + 1) + 0.11f * (float) parameter, 1.0f);
                instance.setPort (lv2port::ofParameter (parameter), p.minimum + position * (p.maximum - p.minimum));
            }
            instance.setPort (lv2port::enabled, block % 5 == 4 ? 0.0f : 1.0f);
            forbidden_calls::watch();
            instance.runOnce (blockSize);
            forbiddenCalls += forbidden_calls::stop();
        }
        return forbiddenCalls;
    }
}

TEST (Lv2Realtime, RunMakesNoHeapLockOrIoCallAtAnyBlockLengthBypassedOrNot)
{
    lv2_host::World world (builtLv2().getParentDirectory().getFullPathName().toStdString());
    for (const int blockSize : { 1, 17, 256, 4096, 70000 })
    {
        lv2_host::Instance instance (world, lv2_host::everything(), sampleRate);
        EXPECT_EQ (forbiddenCallsWhileRunning (instance, blockSize, 12), 0) << blockSize;
    }
}

TEST (Lv2Realtime, RunMakesNoHeapLockOrIoCallAfterRestoringAnyState)
{
    lv2_host::World world (builtLv2().getParentDirectory().getFullPathName().toStdString());
    lv2_host::Instance source (world, lv2_host::everything(), sampleRate);
    const auto ownState = source.savedState();
    const auto earlierState = juce::File (DUZOZOD_EARLIER_STATE_FIXTURE).loadFileAsString().toStdString();
    for (const auto& state : { ownState, earlierState })
    {
        lv2_host::Instance instance (world, lv2_host::everything(), sampleRate);
        instance.restore (state);
        EXPECT_EQ (forbiddenCallsWhileRunning (instance, 512, 8), 0);
    }
}
