#pragma once

#include "synth/SoundKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace morvantis
{

/** Removes DC from the summed voices before the reverb: a one-pole high-pass at 5 Hz,
    y[n] = x[n] - x[n-1] + r y[n-1]. The drive stage turns an asymmetric wave (a sine
    with its octave, a narrow pulse) into an offset that would otherwise reach the
    speakers and the reverb; at 5 Hz nothing musical is touched (40 Hz loses 0.07 dB).

    Plain value type for the audio thread; two channels.
*/
class DcBlocker
{
public:
    static constexpr double cornerHz = 5.0;

    /** Below this (-200 dBFS) a tail that only decays counts as gone: it is set to 0. */
    static constexpr float settledLevel = 1.0e-10f;

    /** Hz; clears the state. */
    void prepare (double sampleRate) noexcept;

    /** Hz; keeps the state, for a sound that goes on at the new rate. */
    void setSampleRate (double sampleRate) noexcept;

    void reset() noexcept;

    /** Filters the first two channels of the buffer in place; returns the output's level. */
    BlockLevel process (juce::AudioBuffer<float>& buffer) noexcept;

    /** True once its last input was silence and its output has died away to nothing: a silent
        block then leaves it as it is, and need not be run through it. */
    bool isSettled() const noexcept { return settled; }

    bool hasFiniteState() const noexcept;

private:
    float pole = 0.9993f;
    std::array<float, 2> previousInput {}, previousOutput {};
    bool settled = true;
};

} // namespace morvantis
