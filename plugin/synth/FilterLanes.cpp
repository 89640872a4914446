/*
 * Gathers the filter channels of a stretch into a fixed array of jobs and hands them to the
 * kernel's filterLanes in one call. Each add records pointers into the filter's state and the
 * caller's buffers, one-hot weights for the filter's mode, and either per-sample coefficient
 * arrays or a copy of the filter's held ones. process then empties the list.
 */
#include "synth/FilterLanes.h"

#include <juce_core/juce_core.h>

namespace morvantis
{

void FilterLanes::add (StateVariableFilter& filter, int channel, const float* input, const MovingCoefficients* moving,
                       const float* gain, float* left, float* right) noexcept
{
    // The engine's pool never adds more than maxChannels in one stretch.
    jassert (numChannels < maxChannels);
    // With assertions off, a channel beyond the array is dropped rather than written past its end.
    if (numChannels == maxChannels)
        return;

    const auto index = (size_t) numChannels++;
    auto& job = jobs[index];
    job.s1 = &filter.stateOne (channel);
    job.s2 = &filter.stateTwo (channel);
    job.input = input;
    job.gain = gain;
    job.left = left;
    job.right = right;

    const auto type = filter.getType();
    job.lowWeight = type == StateVariableFilter::Type::lowpass ? 1.0f : 0.0f;
    job.bandWeight = type == StateVariableFilter::Type::bandpass ? 1.0f : 0.0f;
    job.highWeight = type == StateVariableFilter::Type::highpass ? 1.0f : 0.0f;

    job.coefficientsHeld = moving == nullptr;
    if (moving == nullptr)
    {
        // A job takes only pointers, so held coefficients are copied into this object's slot for
        // the same index, where they stay until process(). gR is stored already summed as g + R2.
        held[index] = { filter.getG(), filter.getG() + filter.getR2(), filter.getH() };
        job.g = &held[index].g;
        job.gR = &held[index].gR;
        job.h = &held[index].h;
    }
    else
    {
        job.g = moving->g;
        job.gR = moving->gR;
        job.h = moving->h;
    }
}

void FilterLanes::process (int numSamples) noexcept
{
    jassert (numSamples <= stretchLength);
    if (numChannels > 0)
        soundKernels().filterLanes (jobs.data(), numChannels, numSamples);
    // The count drops to zero even when nothing ran, so each stretch must add all of its channels
    // again.
    numChannels = 0;
}

} // namespace morvantis
