// The kernels for every x86-64 processor (SSE2), and for other processors their baseline.

#include "synth/SoundKernels.h"
#include "synth/SoftClip.h"
#include "synth/StateVariableFilter.h"
#include "synth/WaveShapes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#define MORVANTIS_KERNEL_PATH baselinePath
#define MORVANTIS_KERNEL_SET baseline
#include "synth/SoundKernels.inl"
