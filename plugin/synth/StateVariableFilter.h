#pragma once

#include <array>
#include <cstddef>

namespace morvantis
{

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
    void reset() noexcept;

    void setType (Type newType) noexcept { type = newType; }
    Type getType() const noexcept { return type; }

    /** Hz, below half the sample rate. */
    void setCutoffFrequency (float hz) noexcept;

    /** Q, above 0 (0.707 flat; the band-pass peaks at this gain). */
    void setResonance (float q) noexcept;

    float processSample (int channel, float input) noexcept
    {
        auto& a = s1[(std::size_t) channel];
        auto& b = s2[(std::size_t) channel];
        const auto highPass = h * (input - a * (g + R2) - b);
        const auto bandPass = highPass * g + a;
        a = highPass * g + bandPass;
        const auto lowPass = bandPass * g + b;
        b = bandPass * g + lowPass;
        return type == Type::lowpass ? lowPass : (type == Type::highpass ? highPass : bandPass);
    }

    /** Filters numSamples in place with the coefficients as they are; right may be null. */
    void processBlock (float* left, float* right, int numSamples) noexcept;

    /** What FilterLanes needs to run this filter's channels beside others'. */
    float getG() const noexcept { return g; }
    float getH() const noexcept { return h; }
    float getR2() const noexcept { return R2; }
    float& stateOne (int channel) noexcept { return s1[(std::size_t) channel]; }
    float& stateTwo (int channel) noexcept { return s2[(std::size_t) channel]; }

    /** Gives the right channel the left channel's state (after mono stretches). */
    void copyLeftStateToRight() noexcept { s1[1] = s1[0]; s2[1] = s2[0]; }

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float cutoff = 1000.0f, resonance = 0.70710678f;
    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    std::array<float, 2> s1 {}, s2 {};
    Type type = Type::lowpass;
};

} // namespace morvantis
