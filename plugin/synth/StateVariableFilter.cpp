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
    const auto lowPass = type == Type::lowpass, highPass = type == Type::highpass;

    if (right == nullptr)
    {
        auto a = s1[0], b = s2[0];
        for (int i = 0; i < numSamples; ++i)
        {
            const auto yHP = h * (left[i] - a * gR - b);
            const auto yBP = yHP * g + a;
            a = yHP * g + yBP;
            const auto yLP = yBP * g + b;
            b = yBP * g + yLP;
            left[i] = lowPass ? yLP : (highPass ? yHP : yBP);
        }
        s1[0] = a;
        s2[0] = b;
        return;
    }

    // Both channels in one loop: two independent recurrences for the processor to overlap.
    auto aL = s1[0], bL = s2[0], aR = s1[1], bR = s2[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const auto hpL = h * (left[i] - aL * gR - bL);
        const auto hpR = h * (right[i] - aR * gR - bR);
        const auto bpL = hpL * g + aL;
        const auto bpR = hpR * g + aR;
        aL = hpL * g + bpL;
        aR = hpR * g + bpR;
        const auto lpL = bpL * g + bL;
        const auto lpR = bpR * g + bR;
        bL = bpL * g + lpL;
        bR = bpR * g + lpR;
        left[i] = lowPass ? lpL : (highPass ? hpL : bpL);
        right[i] = lowPass ? lpR : (highPass ? hpR : bpR);
    }
    s1 = { aL, aR };
    s2 = { bL, bR };
}

} // namespace morvantis
