#include "synth/DcBlocker.h"

#include <cmath>

namespace morvantis
{

void DcBlocker::prepare (double sampleRate) noexcept
{
    setSampleRate (sampleRate);
    reset();
}

void DcBlocker::setSampleRate (double sampleRate) noexcept
{
    if (sampleRate > 0.0)
        pole = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * cornerHz / sampleRate);
}

void DcBlocker::reset() noexcept
{
    previousInput = {};
    previousOutput = {};
    settled = true;
}

bool DcBlocker::hasFiniteState() const noexcept
{
    for (size_t channel = 0; channel < 2; ++channel)
        if (! std::isfinite (previousInput[channel]) || ! std::isfinite (previousOutput[channel]))
            return false;
    return true;
}

BlockLevel DcBlocker::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    auto peak = 0.0f, check = 0.0f; // check: x - x sums to NaN once any x is not finite
    settled = true;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        auto x1 = previousInput[(size_t) channel];
        auto y1 = previousOutput[(size_t) channel];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto y = x - x1 + pole * y1;
            samples[i] = y;
            peak = std::max (peak, std::abs (y));
            check += y - y;
            x1 = x;
            y1 = y;
        }

        // A silent input leaves only an exponential tail: once far below hearing it is let go.
        if (x1 == 0.0f && std::abs (y1) < settledLevel)
            y1 = 0.0f;
        settled = settled && x1 == 0.0f && y1 == 0.0f;

        previousInput[(size_t) channel] = x1;
        previousOutput[(size_t) channel] = y1;
    }

    return { peak, check == 0.0f };
}

} // namespace morvantis
