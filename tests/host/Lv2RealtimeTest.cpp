// The LV2 plug-in's run(), seen from outside as a host calls it: every heap call, lock and
// blocking or I/O call that the calling thread makes inside run() is counted, while every control
// port changes in every block, at odd block lengths, bypassed and not, and after restoring a state
// of this build and of the earlier one.
//
// This program replaces the C library's heap, lock and I/O functions for its whole process (the
// module's calls reach them too), so it is a program of its own.

#include "HostTestHelpers.h"
#include "Lv2LilvHost.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

#include "LibcHeap.h"

namespace
{
    thread_local bool watching = false;
    thread_local int forbiddenCalls = 0;

    void note() noexcept
    {
        if (watching)
            ++forbiddenCalls;
    }

    template <typename Function>
    Function* libraryDefinition (const char* name)
    {
        return reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
    }
}

extern "C"
{
    void* malloc (size_t size) { note(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { note(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size) { note(); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
    void free (void* p)
    {
        if (p != nullptr)
            note();
        __libc_free (p);
    }
}

// A C library function that is noted inside run() and then does what the library's does.
#define DUZOZOD_NOTED(result, name, parameters, arguments)                                   \
    extern "C" result name parameters                                                      \
    {                                                                                      \
        static const auto definition = libraryDefinition<result parameters> (#name);       \
        note();                                                                            \
        return definition arguments;                                                       \
    }

DUZOZOD_NOTED (int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
DUZOZOD_NOTED (int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
DUZOZOD_NOTED (int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
DUZOZOD_NOTED (int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
DUZOZOD_NOTED (int, sem_wait, (sem_t * s), (s))
DUZOZOD_NOTED (ssize_t, write, (int fd, const void* data, size_t size), (fd, data, size))
DUZOZOD_NOTED (ssize_t, read, (int fd, void* data, size_t size), (fd, data, size))
DUZOZOD_NOTED (int, nanosleep, (const struct timespec* t, struct timespec* left), (t, left))

using namespace host_testing;

namespace
{
    // Runs with every control port moved in every block, watched.
    int forbiddenCallsWhileRunning (lv2_host::Instance& instance, int blockSize, int blocks)
    {
        const juce::AudioBuffer<float> input = testSignal (blockSize);
        juce::AudioBuffer<float> output (2, blockSize);
        instance.prepare (input, output);
        forbiddenCalls = 0;
        for (int block = 0; block < blocks; ++block)
        {
            for (int parameter = 0; parameter < engine::numParameters; ++parameter)
            {
                const auto& p = engine::parameterTable[(size_t) parameter];
                const float position = std::fmod (0.37f * (float) (block + 1) + 0.11f * (float) parameter, 1.0f);
                instance.setPort (lv2port::ofParameter (parameter), p.minimum + position * (p.maximum - p.minimum));
            }
            instance.setPort (lv2port::enabled, block % 5 == 4 ? 0.0f : 1.0f);
            watching = true;
            instance.runOnce (blockSize);
            watching = false;
        }
        return forbiddenCalls;
    }
}

TEST (Lv2Realtime, TheHooksSeeHeapLockAndIoCalls)
{
    forbiddenCalls = 0;
    watching = true;
    std::vector<int> allocated (3);
    std::mutex m;
    m.lock();
    m.unlock();
    ::write (STDERR_FILENO, "", 0);
    watching = false;
    EXPECT_GE (forbiddenCalls, 3);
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
