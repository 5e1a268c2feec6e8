// The counting itself, in every program that counts through ForbiddenCalls: a watched thread's heap
// call, lock and write are seen, so a count of zero elsewhere means none was made.
#include "ForbiddenCalls.h"

#include <gtest/gtest.h>

#include <mutex>
#include <unistd.h>
#include <vector>

TEST (ForbiddenCalls, TheHooksSeeHeapLockAndIoCalls)
{
    forbidden_calls::watch();
    std::vector<int> allocated (3);
    std::mutex m;
    m.lock();
    m.unlock();
    ::write (STDERR_FILENO, "", 0);
    EXPECT_GE (forbidden_calls::stop(), 3);
}
