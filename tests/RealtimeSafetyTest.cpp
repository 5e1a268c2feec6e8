#include "TestHelpers.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <new>
#include <pthread.h>

using namespace testing_helpers;

// Every heap allocation and mutex lock in this test program passes through these hooks. They
// count only on a thread that is inside a watched region, so the rest of the program is untouched.
namespace
{
    thread_local bool watching = false;
    thread_local int allocations = 0;
    thread_local int locks = 0;

    struct WatchedRegion
    {
        WatchedRegion() { allocations = locks = 0; watching = true; }
        ~WatchedRegion() { watching = false; }
    };

    void* countedAllocation (std::size_t size)
    {
        if (watching)
            ++allocations;
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using LockFunction = int (*) (pthread_mutex_t*);
    static const auto realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (watching)
        ++locks;
    return realLock (mutex);
}

namespace
{
    void expectBlockIsRealtimeSafe (Processor& p, juce::AudioBuffer<float>& buffer, const char* what)
    {
        juce::MidiBuffer midi;
        {
            WatchedRegion region;
            p.processBlock (buffer, midi);
        }
        EXPECT_EQ (allocations, 0) << what;
        EXPECT_EQ (locks, 0) << what;
    }
}

TEST (RealtimeSafety, TheHooksSeeAllocationsAndLocks)
{
    {
        WatchedRegion region;
        auto* p = new int (3);
        delete p;
        std::mutex m;
        std::lock_guard<std::mutex> guard (m);
    }
    EXPECT_EQ (allocations, 1);
    EXPECT_EQ (locks, 1);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksAtAnySetting)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (4, 512);

    auto fill = [&buffer]
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, std::sin ((float) i * 0.05f + (float) c) * 1.3f);
    };

    for (int type = 0; type < 7; ++type)
        for (int target = 0; target < 5; ++target)
        {
            setAll (p, { { "type", (float) type }, { "resonator", (float) target }, { "motion", -0.6f },
                         { "drive", 0.7f }, { "hp_freq", 120.0f }, { "lp_freq", 3000.0f }, { "wide", 0.5f },
                         { "hp_res", 0.6f }, { "lp_res", 0.9f }, { "mix", 0.8f }, { "gain", 6.0f } });
            fill();
            expectBlockIsRealtimeSafe (p, buffer, "open block");
        }

    setPlain (p, "lp_freq", 200.0f);
    fill();
    expectBlockIsRealtimeSafe (p, buffer, "closed block");

    // After a state load the parameter tree has new children; the audio path must not notice.
    juce::MemoryBlock state;
    Processor other;
    setAll (other, { { "drive", 0.3f }, { "motion", 0.2f } });
    other.getStateInformation (state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    fill();
    expectBlockIsRealtimeSafe (p, buffer, "after a state load");
}
