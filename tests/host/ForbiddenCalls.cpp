// The C library's heap, lock, blocking and I/O functions replaced by ones that count their calls on
// a watched thread and then do what the library's do.
#include "ForbiddenCalls.h"

#include "LibcHeap.h"

#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace
{
    // Thread-local, so only the thread that called watch() is counted; calls from any other
    // thread, the module's own included, pass through uncounted.
    thread_local bool watching = false;
    thread_local int forbiddenCalls = 0;

    void note() noexcept
    {
        if (watching)
            ++forbiddenCalls;
    }

    // RTLD_NEXT finds the next definition of the name after this program's own, which is the C
    // library's, so each replacement can forward to it.
    template <typename Function>
    Function* libraryDefinition (const char* name)
    {
        return reinterpret_cast<Function*> (dlsym (RTLD_NEXT, name));
    }
}

namespace forbidden_calls
{
    // The count is reset before watching starts, so nothing from an earlier watch carries over.
    void watch() noexcept
    {
        forbiddenCalls = 0;
        watching = true;
    }

    // Watching ends before the count is read, so heap calls the caller makes afterwards, such as
    // building a test message, are not added.
    int stop() noexcept
    {
        watching = false;
        return forbiddenCalls;
    }
}

extern "C"
{
    // The heap functions forward to the __libc_ entry points directly, so no symbol lookup is
    // needed before the first allocation.
    void* malloc (size_t size) { note(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { note(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size) { note(); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        // A null block from the library is reported as ENOMEM, and *result is left null.
        return *result != nullptr ? 0 : ENOMEM;
    }
    void free (void* p)
    {
        // Freeing a null pointer is not counted.
        if (p != nullptr)
            note();
        __libc_free (p);
    }
}

// A C library function that is noted while watched and then does what the library's does.
#define DUZOZOD_NOTED(result, name, parameters, arguments)                                   \
    extern "C" result name parameters                                                      \
    {                                                                                      \
        static const auto definition = libraryDefinition<result parameters> (#name);       \
        note();                                                                            \
        return definition arguments;                                                       \
    }

// Each definition is a function-local static, looked up once on the first call; the arguments are
// forwarded unchanged.
DUZOZOD_NOTED (int, pthread_mutex_lock, (pthread_mutex_t * m), (m))
DUZOZOD_NOTED (int, pthread_mutex_trylock, (pthread_mutex_t * m), (m))
DUZOZOD_NOTED (int, pthread_rwlock_rdlock, (pthread_rwlock_t * l), (l))
DUZOZOD_NOTED (int, pthread_rwlock_wrlock, (pthread_rwlock_t * l), (l))
DUZOZOD_NOTED (int, sem_wait, (sem_t * s), (s))
DUZOZOD_NOTED (ssize_t, write, (int fd, const void* data, size_t size), (fd, data, size))
DUZOZOD_NOTED (ssize_t, read, (int fd, void* data, size_t size), (fd, data, size))
DUZOZOD_NOTED (int, nanosleep, (const struct timespec* t, struct timespec* left), (t, left))
