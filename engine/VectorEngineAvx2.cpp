// The vector engine's kernels for AVX2, eight lanes to a register: this file alone is compiled
// with AVX2 enabled, and the engine runs it only on a processor that has AVX2. It may use
// VectorEnginePipeline.h.
#include "VectorEngineKernels.h"

#if DUZOZOD_HAS_X86_KERNELS
#define DUZOZOD_KERNEL_NAMESPACE avx2
#include "VectorEnginePipeline.h"

namespace engine::avx2
{
    const KernelTable& kernelTable() noexcept
    {
        return Pipeline<Floats8, Floats4>::table();
    }
}
#endif
