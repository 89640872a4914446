#include "synth/StateVariableFilter.h"

#include <cmath>

namespace morvantis
{

void StateVariableFilter::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    reset();
    update();
}

void StateVariableFilter::setSampleRate (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    update();
}

void StateVariableFilter::reset() noexcept
{
    s1 = {};
    s2 = {};
}

void StateVariableFilter::setCutoffFrequency (float hz) noexcept
{
    cutoff = hz;
    update();
}

void StateVariableFilter::setResonance (float q) noexcept
{
    resonance = q;
    update();
}

void StateVariableFilter::update() noexcept
{
    // Mixed precision exactly as JUCE's filter has it, so both give the same samples.
    constexpr double pi = 3.141592653589793238;
    g = static_cast<float> (std::tan (pi * cutoff / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}

void StateVariableFilter::processBlock (float* left, float* right, int numSamples) noexcept
{
    const auto gR = g + R2;

    if (right == nullptr)
    {
        auto a = s1[0], b = s2[0];
        for (int i = 0; i < numSamples; ++i)
            left[i] = select (filterStep (left[i], g, gR, h, a, b));
        s1[0] = a;
        s2[0] = b;
        return;
    }

    // Both channels in one loop: two independent recurrences for the processor to overlap.
    auto aL = s1[0], bL = s2[0], aR = s1[1], bR = s2[1];
    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = select (filterStep (left[i], g, gR, h, aL, bL));
        right[i] = select (filterStep (right[i], g, gR, h, aR, bR));
    }
    s1 = { aL, aR };
    s2 = { bL, bR };
}

} // namespace morvantis
