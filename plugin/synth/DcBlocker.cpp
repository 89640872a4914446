#include "synth/DcBlocker.h"

#include <cmath>

namespace morvantis
{

void DcBlocker::prepare (double sampleRate) noexcept
{
    if (sampleRate > 0.0)
        pole = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * cornerHz / sampleRate);
    reset();
}

void DcBlocker::reset() noexcept
{
    previousInput = {};
    previousOutput = {};
}

void DcBlocker::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();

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
            x1 = x;
            y1 = y;
        }

        previousInput[(size_t) channel] = x1;
        previousOutput[(size_t) channel] = y1;
    }
}

} // namespace morvantis
