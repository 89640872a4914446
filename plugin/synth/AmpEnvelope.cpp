/*
 * Runs a linear attack, decay, sustain and release envelope as a state machine whose per-sample
 * steps come from seconds and the sample rate. recalculateRates derives those steps whenever
 * either input changes, and moves on from an attack or decay that has nothing left to do. noteOn
 * skips stages of zero length, and noteOff starts the release from whatever level has been
 * reached.
 */
#include "synth/AmpEnvelope.h"

namespace morvantis
{
namespace
{
float ratePerSample (float distance, float seconds, double sampleRate) noexcept
{
    // A duration of zero or less gives -1, which every caller reads as "this stage does not
    // exist". For example, a distance of 0.7 over 0.01 s at 48000 Hz is 0.7 / 480, about 0.00146
    // per sample.
    return seconds > 0.0f ? (float) (distance / (seconds * sampleRate)) : -1.0f;
}
} // namespace

void AmpEnvelope::setSampleRate (double newSampleRate) noexcept
{
    // The negated comparison also rejects NaN, which `newSampleRate <= 0.0` would let through.
    if (! (newSampleRate > 0.0) || newSampleRate == sampleRate)
        return;

    const auto runningRelease = releaseRate;
    const auto oldSampleRate = sampleRate;
    sampleRate = newSampleRate;
    recalculateRates();

    if (state == State::release)
        releaseRate = (float) (runningRelease * oldSampleRate / newSampleRate);
}

void AmpEnvelope::setParameters (const Parameters& newParameters) noexcept
{
    const auto runningRelease = releaseRate;
    parameters = newParameters;
    recalculateRates();

    if (state == State::release)
        releaseRate = runningRelease;
}

void AmpEnvelope::reset() noexcept
{
    level = 0.0f;
    state = State::idle;
}

void AmpEnvelope::noteOn() noexcept
{
    if (attackRate > 0.0f)
    {
        state = State::attack;
    }
    else if (decayRate > 0.0f)
    {
        level = 1.0f;
        state = State::decay;
    }
    else
    {
        level = parameters.sustain;
        state = State::sustain;
    }
}

void AmpEnvelope::noteOff() noexcept
{
    if (state == State::idle)
        return;

    if (parameters.release > 0.0f)
    {
        // The release lasts parameters.release seconds from the level reached, not from sustain.
        // Level 0.5 with a 0.25 s release at 48000 Hz steps down by 0.5 / 12000 per sample.
        releaseRate = (float) (level / (parameters.release * sampleRate));
        state = State::release;
    }
    else
    {
        reset();
    }
}

void AmpEnvelope::recalculateRates() noexcept
{
    attackRate = ratePerSample (1.0f, parameters.attack, sampleRate);
    decayRate = ratePerSample (1.0f - parameters.sustain, parameters.decay, sampleRate);
    releaseRate = ratePerSample (parameters.sustain, parameters.release, sampleRate);

    if ((state == State::attack && attackRate <= 0.0f)
        || (state == State::decay && (decayRate <= 0.0f || level <= parameters.sustain)))
        goToNextState();
}

void AmpEnvelope::goToNextState() noexcept
{
    if (state == State::attack)
        state = decayRate > 0.0f ? State::decay : State::sustain;
    else if (state == State::decay)
        state = State::sustain;
    else if (state == State::release)
        reset();
}

} // namespace morvantis
