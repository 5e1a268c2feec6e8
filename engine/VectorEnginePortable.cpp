// The vector engine's kernels in plain C++, one lane to a "register", for processors without
// kernels of their own (and, on x86-64, to check that the plain code gives the same results),
// which may use VectorEnginePipeline.h.
#define DUZOZOD_KERNEL_NAMESPACE portable
#include "VectorEnginePipeline.h"

namespace engine::portable
{
    const KernelTable& kernelTable() noexcept
    {
        return Pipeline<Floats1, PortableQuad>::table();
    }
}
