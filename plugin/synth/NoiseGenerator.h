#pragma once

#include "synth/Waveform.h"

#include <cstdint>

namespace morvantis
{

/** Seedable xorshift white noise with adjustable stereo decorrelation.

    The sequence depends only on the seed, so a note restarts its noise
    exactly. Audio thread; never allocates.
*/
class NoiseGenerator
{
public:
    explicit NoiseGenerator (uint32_t seed = 1) noexcept { reset (seed); }

    /** Seeds 0 and 1 both start at state 1: xorshift must never hold 0. */
    void reset (uint32_t seed) noexcept { state = seed <= 1 ? 1u : seed; }

    /** One step of the generator, in [-1, 1]. */
    float next() noexcept;

    /** One stereo sample; width 0 is mono, 1 two independent streams. Consumes three steps. */
    StereoSample process (float width) noexcept;

    /** Moves on as numSamples calls of process() would, without making them: a silent noise
        source stays on the same sequence, so it sounds the same when it is turned up again.
        Costs a few dozen operations whatever the count (xorshift is linear over GF(2), so
        a jump is a matrix product). */
    void skip (int64_t numSamples) noexcept;

    /** The generator's state, for stepping many generators side by side (SoundKernels::stepNoise),
        which moves each on exactly as process() would. */
    uint32_t getState() const noexcept { return state; }
    void setState (uint32_t newState) noexcept { state = newState; }

    /** One stereo sample from three steps taken earlier, exactly as process() combines them. */
    static StereoSample combine (float shared, float leftOnly, float rightOnly, float width) noexcept
    {
        width = width < 0.0f ? 0.0f : (width > 1.0f ? 1.0f : width);
        return { shared + width * (leftOnly - shared), shared + width * (rightOnly - shared) };
    }

private:
    uint32_t state = 1;
};

} // namespace morvantis
