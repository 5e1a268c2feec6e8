// Counts the calls that a real-time thread must not make (the heap, locks, blocking and I/O) on
// the thread that asks, between watch() and stop(). ForbiddenCalls.cpp replaces the C library's
// functions for its whole process (a module's calls reach them too): link it only into a program
// of its own.
#pragma once

namespace forbidden_calls
{
    // Starts counting on the calling thread, from zero.
    void watch() noexcept;

    // Stops counting on the calling thread and tells how many such calls it made since watch().
    int stop() noexcept;
}
