// The kernels for processors with AVX2, eight floats to a vector. Only the kernels are
// compiled for AVX2: everything included before the target is switched (the standard
// library, the formulas) stays baseline code wherever it is not inlined into a kernel, so
// nothing here can leak AVX2 instructions into the baseline path. No FMA: a fused
// multiply-add rounds once where the baseline rounds twice, and the paths must agree.

#include "synth/SoundKernels.h"
#include "synth/SoftClip.h"
#include "synth/StateVariableFilter.h"
#include "synth/WaveShapes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx2")
#endif

#define MORVANTIS_KERNEL_PATH avx2Path
#define MORVANTIS_KERNEL_SET avx2
#include "synth/SoundKernels.inl"

#if defined(__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif
