/*
 * Works out the filter's coefficients g, R2 and h each time the rate, cutoff or resonance changes;
 * the per-sample step in the header only reads them.
 */
#include "synth/StateVariableFilter.h"

#include <cmath>

namespace morvantis
{

void StateVariableFilter::prepare (double newSampleRate) noexcept
{
    // A rate of zero or below leaves the previous rate in place, but the state is still cleared
    // and the coefficients worked out again.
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
    // Cutoff 1000 Hz at 44100 Hz gives g = tan(pi x 0.02268), about 0.0714.
    g = static_cast<float> (std::tan (pi * cutoff / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}

} // namespace morvantis
