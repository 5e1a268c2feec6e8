/*
 * Replaces the global operator new and delete forms (plain, array, nothrow, sized and aligned) so
 * that every block they hand out is added to one running byte count and subtracted again when it
 * is freed; bench::liveHeapBytes reads that count. Every form goes through allocate and release,
 * which sit on malloc, aligned_alloc and free.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
    std::atomic<std::size_t> liveBytes { 0 };

    // Size 0 without alignment becomes 1 so that malloc returns a distinct block. With alignment
    // the size is rounded up, e.g. 100 bytes at alignment 64 becomes 128.
    void* allocate (std::size_t size, std::size_t alignment = 0)
    {
        // aligned_alloc wants a size that is a multiple of the alignment.
        void* p = alignment == 0 ? std::malloc (size == 0 ? 1 : size)
                                 : std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
        if (p == nullptr)
            throw std::bad_alloc();
        // Adds the usable size rather than the request, so the figure includes allocator rounding,
        // and release subtracts exactly what was added here.
        liveBytes.fetch_add (malloc_usable_size (p), std::memory_order_relaxed);
        return p;
    }

    void release (void* p) noexcept
    {
        if (p == nullptr)
            return;
        liveBytes.fetch_sub (malloc_usable_size (p), std::memory_order_relaxed);
        std::free (p);
    }
}

namespace bench
{
    std::size_t liveHeapBytes() noexcept { return liveBytes.load (std::memory_order_relaxed); }
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc thrown by allocate into a null return.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void* operator new (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
