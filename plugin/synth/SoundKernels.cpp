#include "synth/SoundKernels.h"

#include <atomic>

namespace morvantis
{
namespace
{
bool processorHasAvx2() noexcept
{
   #if MORVANTIS_AVX2_KERNELS
    return __builtin_cpu_supports ("avx2");
   #else
    return false;
   #endif
}

const SoundKernels& kernelsFor (VectorPath path) noexcept
{
   #if MORVANTIS_AVX2_KERNELS
    if (path == VectorPath::avx2)
        return kernels::avx2;
   #endif
    (void) path;
    return kernels::baseline;
}

/** The set in use: the widest path from the moment the library loads (the two sets are
    constants, there before anything runs), another only by setVectorPath(). */
std::atomic<const SoundKernels*> currentKernels { &kernelsFor (processorHasAvx2() ? VectorPath::avx2 : VectorPath::baseline) };

std::atomic<const SoundKernels*>& current() noexcept
{
    return currentKernels;
}
} // namespace

const SoundKernels& soundKernels() noexcept
{
    return *current().load (std::memory_order_relaxed);
}

VectorPath getVectorPath() noexcept
{
   #if MORVANTIS_AVX2_KERNELS
    if (&soundKernels() == &kernels::avx2)
        return VectorPath::avx2;
   #endif
    return VectorPath::baseline;
}

bool isVectorPathAvailable (VectorPath path) noexcept
{
    return path == VectorPath::baseline || processorHasAvx2();
}

bool setVectorPath (VectorPath path) noexcept
{
    if (! isVectorPathAvailable (path))
        return false;
    current().store (&kernelsFor (path), std::memory_order_relaxed);
    return true;
}

} // namespace morvantis
