// What the benchmark takes from Google Benchmark where the library's versions differ, in this one
// place: Debian 12 ships Google Benchmark 1.7 and Debian 13 1.9, and the benchmark is built on
// both. Since 1.8 a run that measured nothing says why it was skipped, where 1.7 flagged an error.
// Uses Google Benchmark only.
#pragma once

#include <benchmark/benchmark.h>

namespace bench
{
    namespace versions
    {
        // 1.8 and later: anything but "not skipped".
        template <class Run>
        auto wasSkipped (const Run& run, int) -> decltype (run.skipped, bool())
        {
            return run.skipped != decltype (run.skipped) {};
        }

        // 1.7: SkipWithError is the only way to skip.
        template <class Run>
        bool wasSkipped (const Run& run, long)
        {
            return run.error_occurred;
        }
    }

    // A run that measured nothing (the benchmark skipped it or failed).
    inline bool measuredNothing (const benchmark::BenchmarkReporter::Run& run)
    {
        return versions::wasSkipped (run, 0);
    }
}
