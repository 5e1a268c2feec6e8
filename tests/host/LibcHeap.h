// The C library's own heap functions, under the names it exports them by: what a test program that
// replaces malloc and its kin (to count heap calls) calls underneath. Declarations only.
#pragma once

#include <cstddef>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}
