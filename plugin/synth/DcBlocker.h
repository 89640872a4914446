#pragma once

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

    /** Hz; clears the state. */
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** Filters the first two channels of the buffer in place. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    float pole = 0.9993f;
    std::array<float, 2> previousInput {}, previousOutput {};
};

} // namespace morvantis
