// The vector engine's kernels for the x86-64 baseline, SSE2, four lanes to a register, which may
// use VectorEnginePipeline.h.
#include "VectorEngineKernels.h"

#if DUZOZOD_HAS_X86_KERNELS
#define DUZOZOD_KERNEL_NAMESPACE sse2
#include "VectorEnginePipeline.h"

namespace engine::sse2
{
    const KernelTable& kernelTable() noexcept
    {
        return Pipeline<Floats4, Floats4>::table();
    }
}
#endif
