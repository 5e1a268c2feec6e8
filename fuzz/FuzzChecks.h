#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The entry point that libFuzzer calls with each input.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

// What every fuzz target shares, with or without the framework: a check that turns a broken
// promise into a crash that libFuzzer records with the input that caused it.
namespace fuzz_support
{
    inline void require (bool condition, const char* what)
    {
        if (condition)
            return;

        std::fprintf (stderr, "Broken promise: %s\n", what);
        std::abort();
    }
}
