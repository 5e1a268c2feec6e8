// The vector engine's kernels for one instruction set: the build compiles this file once for each
// set of the processor family (x86-64: SSE2, and AVX2 with FMA; ARM64: NEON; and plain C++
// everywhere), naming it in DUZOZOD_KERNEL_ARCH with that set's compiler options. May use
// VectorEnginePipeline.h.
#include "VectorEnginePipeline.h"

#ifndef DUZOZOD_KERNEL_ARCH
#error "The build names the instruction set in DUZOZOD_KERNEL_ARCH"
#endif

// The other slice of a universal macOS build has nothing of a family's kernels.
#if (DUZOZOD_KERNEL_FAMILY == 1 && !(defined(__x86_64__) || defined(_M_X64))) \
    || (DUZOZOD_KERNEL_FAMILY == 2 && !defined(__aarch64__))
#else
namespace engine
{
    template <>
    const KernelTable& kernelTableFor<DUZOZOD_KERNEL_ARCH>() noexcept
    {
        return lanes::KernelsOf<DUZOZOD_KERNEL_ARCH>::Type::table();
    }
}
#endif
