#pragma once

// Frozen: the per-sample noise generator as it was before the instrument's engine went block-wise,
// kept here unchanged as part of the test oracle, so that a change to the instrument's own
// noise generator cannot change the oracle with it.

#include "synth/Waveform.h"

#include <cstdint>

namespace morvantis::reference
{

/** Seedable xorshift white noise with adjustable stereo decorrelation.

    The sequence depends only on the seed, so a note restarts its noise
    exactly. Audio thread; never allocates.
*/
class ReferenceNoiseGenerator
{
public:
    explicit ReferenceNoiseGenerator (uint32_t seed = 1) noexcept { reset (seed); }

    /** Seeds 0 and 1 both start at state 1: xorshift must never hold 0. */
    void reset (uint32_t seed) noexcept { state = seed <= 1 ? 1u : seed; }

    /** One step of the generator, in [-1, 1]. */
    float next() noexcept;

    /** One stereo sample; width 0 is mono, 1 two independent streams. Consumes three steps. */
    StereoSample process (float width) noexcept;

    uint32_t getState() const noexcept { return state; }

private:
    uint32_t state = 1;
};

} // namespace morvantis::reference
