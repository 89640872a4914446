#pragma once

#include "synth/Lanes.h"
#include "synth/Waveform.h"

#include <cstdint>

namespace morvantis
{

/** One unison copy of an oscillator over a stretch. Its phase at sample k, in cycles, is
    startPhase + cyclesPerUnit x elapsed[k], and its increment cyclesPerUnit x rate[k]:
    rate is the frequency in Hz at each sample and elapsed its running sum before it. While
    the frequency holds still, elapsed and rate are null and cyclesPerUnit is the increment. */
struct OscillatorCopyJob
{
    double startPhase = 0.0, cyclesPerUnit = 0.0;
    const double* elapsed = nullptr;
    const double* rate = nullptr;
    Waveform waveform = Waveform::sine;
    const float* pulseWidth = nullptr; // per sample, clamped to 0.05-0.95 here
    float position = 0.0f;             // -1 (left) to 1 (right): where the copy sits in the spread
    const float* spread = nullptr;     // per sample, or one value when spreadHeld
    bool spreadHeld = true;
};

/** One channel of a voice's filter over a stretch, run beside up to laneCount - 1 others. The
    input is filtered with the channel's states s1 and s2, the mode's output (weights of the
    low-, band- and high-pass outputs, one of them 1) is scaled by gain per sample, and added
    into left and right where they are not null. Coefficients g, gR and h are one value each
    while they hold still, one per sample otherwise. */
struct FilterLaneJob
{
    float* s1 = nullptr;
    float* s2 = nullptr;
    const float* input = nullptr;
    const float* g = nullptr;
    const float* gR = nullptr;
    const float* h = nullptr;
    bool coefficientsHeld = true;
    float lowWeight = 1.0f, bandWeight = 0.0f, highWeight = 0.0f;
    const float* gain = nullptr;
    float* left = nullptr;
    float* right = nullptr;
};

/** Most samples the reverb runs at once: its all-passes read a chunk ahead of what they write,
    so a chunk is also kept below its shortest line. */
inline constexpr int reverbChunkLength = 4 * stretchLength;

/** The reverb's eight combs of one channel. */
struct CombBank
{
    float* lines[laneCount];      // each comb's delay line
    int lengths[laneCount];       // samples
    int positions[laneCount];     // where each reads and writes next; advanced here
    float memory[laneCount];      // each comb's damping low-pass
};

/** A chain of all-passes over a chunk shorter than every one's delay. */
struct AllPassChain
{
    static constexpr int size = 4;
    float* lines[size];
    int lengths[size];
    int positions[size];
};

/** The peak magnitude of a block, and whether every sample in it is a finite number. */
struct BlockLevel
{
    float peak = 0.0f;
    bool finite = true;
};

/** The engine's hot loops, as plain functions on arrays: everything that runs per sample
    and per voice, or per sample on the summed signal. Each is compiled once for every vector
    path (the x86-64 baseline, SSE2, and AVX2 where the processor has it) from one source;
    soundKernels() hands out the set the processor runs. Both paths give the same bits: the
    loops keep their order of operations, and nothing is fused into a multiply-add.

    All are audio-thread code: no allocation, no locks. numSamples is at most stretchLength
    unless said otherwise.
*/
struct SoundKernels
{
    /** Adds one unison copy, panned by its position and spread, into left and right. */
    void (*addOscillatorCopy) (const OscillatorCopyJob& copy, float* left, float* right, int numSamples);

    /** The drive stage in place: tanh (d x) / d, d the drive gain per sample (one value when held). */
    void (*saturate) (float* samples, const float* drive, bool driveHeld, int numSamples);

    /** Per-sample filter coefficients while the cutoff (Hz, clamped to minimum-maximum) or the
        resonance moves. */
    void (*movingFilterCoefficients) (const float* cutoff, const float* resonance, float minimumCutoff, float maximumCutoff,
                                      double sampleRate, float* g, float* gR, float* h, int numSamples);

    /** Filters, scales and sums count channels (any number: laneCount at a time). */
    void (*filterLanes) (const FilterLaneJob* jobs, int count, int numSamples);

    /** Steps up to laneCount xorshift generators side by side: three steps per sample, as
        floats in [-1, 1], the first, second and third of sample i of generator g in
        steps[3g][i], steps[3g + 1][i] and steps[3g + 2][i]. */
    void (*stepNoise) (uint32_t* states, int count, float* const* steps, int numSamples);

    /** Runs the combs of one or two channels over the same input, writing the sum of each
        channel's outputs to its wet. damping and feedback per sample. */
    void (*runCombs) (CombBank* const* channels, float* const* wet, int numChannels, const float* input,
                      const float* damping, const float* feedback, int numSamples);

    /** Runs the all-passes in place; numSamples is below every one's length. */
    void (*runAllPasses) (AllPassChain& chain, float* samples, int numSamples);

    /** The output stage in place: tanh (gain x), the gain per sample or one value when held;
        returns the level of gain x, the clipper's input (its peak is infinite where it is not finite). */
    BlockLevel (*softClipWithGain) (float* samples, const float* gain, bool gainHeld, int numSamples);

    /** Peak and finiteness of any number of samples. */
    BlockLevel (*measure) (const float* samples, int numSamples);
};

/** The vector paths the kernels are compiled for. */
enum class VectorPath
{
    baseline, // SSE2: every x86-64 processor
    avx2
};

/** The kernels of the path in use: the widest the processor runs, unless changed below. */
const SoundKernels& soundKernels() noexcept;

VectorPath getVectorPath() noexcept;
bool isVectorPathAvailable (VectorPath path) noexcept;

/** Runs the kernels of this path from now on, if the processor has it; false otherwise.
    For tests and benchmarks, which compare the paths: the instrument itself never calls it. */
bool setVectorPath (VectorPath path) noexcept;

/** Both paths' sets, for the dispatch. */
namespace kernels
{
extern const SoundKernels baseline;
#if MORVANTIS_AVX2_KERNELS
extern const SoundKernels avx2;
#endif
} // namespace kernels

} // namespace morvantis
