#include "core/ReverbIdleGate.h"

#include <algorithm>
#include <cmath>

namespace morvantis
{
namespace
{
constexpr double restAfterDb = 180.0;

// juce::Reverb's comb feedback is roomSize x 0.28 + 0.7, and its longest comb line is
// 1617 + 23 samples at 44.1 kHz, scaled with the rate.
constexpr double longestCombSamplesAt44k = 1640.0;

double feedbackFor (float roomSize) noexcept
{
    return std::clamp ((double) roomSize, 0.0, 1.0) * 0.28 + 0.7;
}
} // namespace

void ReverbIdleGate::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
    reset();
}

void ReverbIdleGate::reset() noexcept
{
    // The reverb was just cleared: it rests until sound arrives.
    decayDb = restAfterDb;
    idle = true;
}

bool ReverbIdleGate::blockProcessed (float inputPeak, float roomSize, int numSamples) noexcept
{
    if (inputPeak >= silenceThreshold)
    {
        decayDb = 0.0;
        idle = false;
        return false;
    }

    const auto lossPerTripDb = -20.0 * std::log10 (feedbackFor (roomSize));
    const auto tripSamples = longestCombSamplesAt44k * sampleRate / 44100.0;
    decayDb += lossPerTripDb * numSamples / tripSamples;

    if (decayDb < restAfterDb || idle)
        return false;

    idle = true;
    return true;
}

} // namespace morvantis
