#pragma once

#include <cstddef>

// Live heap bytes held through operator new, counted by the replacement operators in
// AllocationCounter.cpp (usable sizes, so the figure includes the allocator's rounding).
namespace bench
{
    std::size_t liveHeapBytes() noexcept;
}
