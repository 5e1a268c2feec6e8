#include "ProcessorSupport.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using namespace processor_support;

// Every heap allocation, every lock and a set of blocking or I/O calls into the C library pass
// through these hooks. They count only on a thread that is inside a watched region, so the rest
// of the program is untouched. The C library calls are interposed by symbol: the program's own
// definitions take precedence over the library's for the framework's code and for every shared
// library. Calls that the C library makes internally (a futex inside its own mutex, for one) do
// not pass through symbols and cannot be seen this way; the lock functions that lead to them can.
namespace
{
    thread_local bool watching = false;
    thread_local int allocations = 0;
    thread_local int locks = 0;
    thread_local int systemCalls = 0;

    struct WatchedRegion
    {
        WatchedRegion()
        {
            allocations = locks = systemCalls = 0;
            watching = true;
        }
        ~WatchedRegion() { watching = false; }
    };

    void* countedAllocationOrNull (std::size_t size) noexcept
    {
        if (watching)
            ++allocations;
        return std::malloc (size == 0 ? 1 : size);
    }

    void* countedAllocation (std::size_t size)
    {
        if (void* p = countedAllocationOrNull (size))
            return p;
        throw std::bad_alloc();
    }

    template <typename Function>
    Function* nextDefinitionOf (const char* name)
    {
        return reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
    }
}

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
// The forms that return null rather than throw as well: the standard library takes its temporary
// buffers with them (std::stable_sort's, which GoogleTest 1.16 sorts its tests with) and gives them
// back through the plain delete below.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocationOrNull (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return countedAllocationOrNull (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// Declared here too: clang's <new> leaves the sized forms out unless sized deallocation is on,
// yet the framework's code may call them, and they must free what countedAllocation took.
#if !__cpp_sized_deallocation
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
#endif
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// Defines a C library function that counts a call made inside a watched region and then calls the
// library's own definition.
#define DUZOZOD_COUNTED_CALL(counter, result, name, parameters, arguments)    \
    extern "C" result name parameters                                         \
    {                                                                         \
        static const auto next = nextDefinitionOf<result parameters> (#name); \
        if (watching)                                                         \
            ++counter;                                                        \
        return next arguments;                                                \
    }

DUZOZOD_COUNTED_CALL (locks, int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
DUZOZOD_COUNTED_CALL (locks, int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
DUZOZOD_COUNTED_CALL (locks, int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
DUZOZOD_COUNTED_CALL (locks, int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
DUZOZOD_COUNTED_CALL (locks, int, pthread_cond_wait, (pthread_cond_t * c, pthread_mutex_t* m), (c, m))
DUZOZOD_COUNTED_CALL (locks, int, pthread_cond_timedwait,
                      (pthread_cond_t * c, pthread_mutex_t* m, const struct timespec* t), (c, m, t))
DUZOZOD_COUNTED_CALL (locks, int, sem_wait, (sem_t * s), (s))
DUZOZOD_COUNTED_CALL (systemCalls, ssize_t, write, (int fd, const void* data, size_t size), (fd, data, size))
DUZOZOD_COUNTED_CALL (systemCalls, ssize_t, read, (int fd, void* data, size_t size), (fd, data, size))
DUZOZOD_COUNTED_CALL (systemCalls, int, nanosleep, (const struct timespec* t, struct timespec* left), (t, left))
DUZOZOD_COUNTED_CALL (systemCalls, int, usleep, (useconds_t microseconds), (microseconds))

// The C library declares this one as not throwing, so its definition must say so as well.
extern "C" int sched_yield() noexcept
{
    static const auto next = nextDefinitionOf<int()> ("sched_yield");
    if (watching)
        ++systemCalls;
    return next();
}

namespace
{
    void expectBlockIsRealtimeSafe (Processor& p, juce::AudioBuffer<float>& buffer, const std::string& what)
    {
        juce::MidiBuffer midi;
        {
            WatchedRegion region;
            p.processBlock (buffer, midi);
        }
        EXPECT_EQ (allocations, 0) << what;
        EXPECT_EQ (locks, 0) << what;
        EXPECT_EQ (systemCalls, 0) << what;
    }

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, std::sin ((float) i * 0.05f + (float) c) * 1.3f);
    }
}

TEST (RealtimeSafety, TheHooksSeeAllocationsLocksAndSystemCalls)
{
    {
        WatchedRegion region;
        auto* p = new int (3);
        delete p;
        std::mutex m;
        std::lock_guard<std::mutex> guard (m);
        std::this_thread::yield();
        ::write (STDERR_FILENO, "", 0);
    }
    EXPECT_EQ (allocations, 1);
    EXPECT_EQ (locks, 1);
    EXPECT_EQ (systemCalls, 2);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksAtAnySetting)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (4, 512);

    for (int type = 0; type < 7; ++type)
        for (int target = 0; target < 5; ++target)
        {
            setAll (p, { { "type", (float) type }, { "resonator", (float) target }, { "motion", -0.6f }, { "drive", 0.7f }, { "hp_freq", 120.0f }, { "lp_freq", 3000.0f }, { "wide", 0.5f }, { "hp_res", 0.6f }, { "lp_res", 0.9f }, { "mix", 0.8f }, { "gain", 6.0f } });
            fill (buffer);
            expectBlockIsRealtimeSafe (p, buffer, "open block");
        }

    setPlain (p, "lp_freq", 200.0f);
    fill (buffer);
    expectBlockIsRealtimeSafe (p, buffer, "closed block");

    // After a state load the parameter tree has new children; the audio path must not notice.
    Processor other;
    setAll (other, { { "drive", 0.3f }, { "motion", 0.2f } });
    loadState (p, savedState (other));
    fill (buffer);
    expectBlockIsRealtimeSafe (p, buffer, "after a state load");
}

// The engine's exact maths takes over, on the audio thread, the rare samples whose tanh the fast
// form cannot round for sure: with "Braids Overdrive" at drive 0.5 (a gain of 4 before the tanh)
// and both filters off, these samples reach the tanh as arguments known to be handed over.
TEST (RealtimeSafety, TheExactMathsOnTheAudioThreadNeitherAllocatesNorLocks)
{
    const float handedOver[] = { 0x1.1f81bp-2f, 0x1.2cbbdp-2f, -0x1.2e6cf8p-2f };
    Processor p;
    p.prepareToPlay (48000.0, 64);
    setAll (p, { { "type", 0.0f }, { "drive", 0.5f }, { "hp_freq", 0.0f }, { "lp_freq", 22000.0f } });
    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, handedOver[(size_t) (i + c) % std::size (handedOver)]);
    expectBlockIsRealtimeSafe (p, buffer, "tanh handed to the exact function");
}

TEST (RealtimeSafety, HostileLoadsOddRatesChannelCountsAndCorruptValuesStaySafe)
{
    // Whatever a load did to the parameter tree (refused, repaired, replaced with unknown children),
    // at any rate a host may pass and with any layout, the callback stays free of allocation,
    // locks and system calls.
    const char* const blobs[] = {
        "<PARAMETERS><PARAM id=\"drive\" value=\"nan\"/><PARAM id=\"motion\" value=\"0.8\"/>"
        "<PARAM id=\"lp_freq\" value=\"1e400\"/><FUTURE id=\"x\"><A/></FUTURE></PARAMETERS>",
        "<PARAMETERS><PARAM id=\"gain\" value=\"3\" value=\"nan\"/></PARAMETERS>",
        "<PARAMETERS><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a><a>"
        "<a><a><a><a><a><a>",
        "<PARAMETERS><PARAM id=\"resonator\" value=\"4\"/><PARAM id=\"type\" value=\"2\"/>"
        "<PARAM id=\"hp_freq\" value=\"300\"/><PARAM id=\"wide\" value=\"1\"/></PARAMETERS>",
        "not xml at all",
    };
    const double rates[] = { 1.0, 8000.0, 44100.0, 192000.0, 1.0e9, 0.0, -1.0,
                             std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    const int blockSizes[] = { 1, 7, 512 };
    constexpr int maxChannels = 8;

    juce::AudioBuffer<float> storage (maxChannels, 512);
    Processor p;

    for (const auto* xml : blobs)
    {
        loadState (p, envelope (juce::String (xml)));

        for (const auto rate : rates)
        {
            p.prepareToPlay (rate, 512);

            for (int channels = 0; channels <= maxChannels; ++channels)
                for (const auto samples : blockSizes)
                {
                    juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, samples);
                    fill (block);
                    expectBlockIsRealtimeSafe (p, block, std::string (xml).substr (0, 40) + " at " + std::to_string (rate) + " Hz, " + std::to_string (channels) + " channels, " + std::to_string (samples) + " samples");
                }
        }
    }

    for (const auto corrupt : { notANumber, infinity, -infinity, 1.0e30f })
    {
        for (const auto* id : allParameterIDs)
            setRaw (p, id, corrupt);
        fill (storage);
        expectBlockIsRealtimeSafe (p, storage, "corrupt raw values " + std::to_string (corrupt));
    }
}
