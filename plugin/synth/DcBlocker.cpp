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
    if (numChannels == 0)
        return {};

    // Both channels in one loop: two recurrences, each waiting on its own last result, overlap.
    // A mono buffer runs its one channel twice over, the second time into the other state.
    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    auto xL = previousInput[0], yL = previousOutput[0], xR = previousInput[1], yR = previousOutput[1];
    auto peak = 0.0f, check = 0.0f; // check: y - y sums to NaN once any y is not finite

    if (right == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = left[i];
            const auto y = x - xL + pole * yL;
            left[i] = y;
            peak = std::max (peak, std::abs (y));
            check += y - y;
            xL = x;
            yL = y;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = left[i], r = right[i];
            const auto outL = l - xL + pole * yL;
            const auto outR = r - xR + pole * yR;
            left[i] = outL;
            right[i] = outR;
            peak = std::max (peak, std::max (std::abs (outL), std::abs (outR)));
            check += (outL - outL) + (outR - outR);
            xL = l;
            yL = outL;
            xR = r;
            yR = outR;
        }
    }

    // A silent input leaves only an exponential tail: once far below hearing it is let go.
    const auto settle = [] (float x1, float& y1) { if (x1 == 0.0f && std::abs (y1) < settledLevel) y1 = 0.0f; };
    settle (xL, yL);
    settle (xR, yR);
    settled = xL == 0.0f && yL == 0.0f && xR == 0.0f && yR == 0.0f;

    previousInput = { xL, xR };
    previousOutput = { yL, yR };
    return { peak, check == 0.0f };
}

} // namespace morvantis
