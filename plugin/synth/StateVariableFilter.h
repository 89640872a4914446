#pragma once

#include "synth/Lanes.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace morvantis
{

/** The three outputs of one sample of the filter. */
template <typename T>
struct FilterOutputs
{
    T low, band, high;
};

/** One sample of the topology-preserving-transform state-variable filter: the equations,
    written once for every path that runs them (one channel, or the lanes of many voices,
    T = LaneFloats). g = tan(pi fc / fs), gR = g + 1 / Q, h = 1 / (1 + g / Q + g^2); s1 and
    s2 are the channel's two states, which it updates. */
template <typename T>
MORVANTIS_FORMULA FilterOutputs<T> filterStep (const T& input, const T& g, const T& gR, const T& h, T& s1, T& s2) noexcept
{
    const T high = h * (input - s1 * gR - s2);
    const T band = high * g + s1;
    s1 = high * g + band;
    const T low = band * g + s2;
    s2 = band * g + low;
    return { low, band, high };
}

/** The topology-preserving-transform state-variable filter, with exactly the equations
    and rounding of juce::dsp::StateVariableTPTFilter<float> (g = tan(pi fc / fs),
    R2 = 1 / resonance, h = 1 / (1 + R2 g + g^2)), two channels, plus a block loop that
    runs both channels side by side when the coefficients hold still.

    Plain value type for the audio thread; nothing allocates.
*/
class StateVariableFilter
{
public:
    enum class Type { lowpass, highpass, bandpass };

    /** Hz; clears the state. */
    void prepare (double newSampleRate) noexcept;

    /** Hz; keeps the state, for a sound that goes on at the new rate. */
    void setSampleRate (double newSampleRate) noexcept;
    void reset() noexcept;

    void setType (Type newType) noexcept { type = newType; }
    Type getType() const noexcept { return type; }

    /** Hz, below half the sample rate. */
    void setCutoffFrequency (float hz) noexcept;

    /** Q, above 0 (0.707 flat; the band-pass peaks at this gain). */
    void setResonance (float q) noexcept;

    float processSample (int channel, float input) noexcept
    {
        const auto out = filterStep (input, g, g + R2, h, s1[(std::size_t) channel], s2[(std::size_t) channel]);
        return select (out);
    }

    /** The output of this filter's mode. */
    float select (const FilterOutputs<float>& out) const noexcept
    {
        return type == Type::lowpass ? out.low : (type == Type::highpass ? out.high : out.band);
    }

    /** What FilterLanes needs to run this filter's channels beside others'. */
    float getG() const noexcept { return g; }
    float getH() const noexcept { return h; }
    float getR2() const noexcept { return R2; }
    double getSampleRate() const noexcept { return sampleRate; }
    float& stateOne (int channel) noexcept { return s1[(std::size_t) channel]; }
    float& stateTwo (int channel) noexcept { return s2[(std::size_t) channel]; }

    /** Gives the right channel the left channel's state (after mono stretches). */
    void copyLeftStateToRight() noexcept { s1[1] = s1[0]; s2[1] = s2[0]; }

    /** Whether both channels' states are finite numbers. */
    bool hasFiniteState() const noexcept
    {
        return std::isfinite (s1[0]) && std::isfinite (s1[1]) && std::isfinite (s2[0]) && std::isfinite (s2[1]);
    }

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float cutoff = 1000.0f, resonance = 0.70710678f;
    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    std::array<float, 2> s1 {}, s2 {};
    Type type = Type::lowpass;
};

} // namespace morvantis
