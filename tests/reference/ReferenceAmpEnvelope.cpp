// Frozen: the per-sample amplitude envelope as it was before the instrument's engine went block-wise,
// kept here unchanged as part of the test oracle, so that a change to the instrument's own
// amplitude envelope cannot change the oracle with it.

#include "reference/ReferenceAmpEnvelope.h"

namespace morvantis::reference
{
namespace
{
// This is the level change per sample needed to cover the distance in the given seconds. For
// example, a distance of 1 over 0.1 s at 48000 Hz gives 1/4800. A length of zero or less returns
// -1, which callers treat as no stage because they test for a rate above 0.
float ratePerSample (float distance, float seconds, double sampleRate) noexcept
{
    return seconds > 0.0f ? (float) (distance / (seconds * sampleRate)) : -1.0f;
}
} // namespace

void ReferenceAmpEnvelope::setSampleRate (double newSampleRate) noexcept
{
    // The negated test also rejects NaN, and an unchanged rate skips the work.
    if (! (newSampleRate > 0.0) || newSampleRate == sampleRate)
        return;

    // recalculateRates overwrites releaseRate from sustain, so the running speed is saved first.
    // Scaling it by old over new keeps its length in seconds: 1e-4 per sample at 44100 Hz becomes
    // about 4.6e-5 at 96000 Hz.
    const auto runningRelease = releaseRate;
    const auto oldSampleRate = sampleRate;
    sampleRate = newSampleRate;
    recalculateRates();

    if (state == State::release)
        releaseRate = (float) (runningRelease * oldSampleRate / newSampleRate);
}

void ReferenceAmpEnvelope::setParameters (const Parameters& newParameters) noexcept
{
    // Only a release keeps its running speed here, while the other stages take the new rates at
    // once.
    const auto runningRelease = releaseRate;
    parameters = newParameters;
    recalculateRates();

    if (state == State::release)
        releaseRate = runningRelease;
}

void ReferenceAmpEnvelope::reset() noexcept
{
    level = 0.0f;
    state = State::idle;
}

void ReferenceAmpEnvelope::noteOn() noexcept
{
    // Level is not cleared, so a retriggered attack climbs from where the level stands.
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

void ReferenceAmpEnvelope::noteOff() noexcept
{
    if (state == State::idle)
        return;

    if (parameters.release > 0.0f)
    {
        // The rate is taken from the current level rather than from sustain, so the fade ends
        // exactly on time. For example, level 0.5 with a 0.1 s release at 44100 Hz gives 0.5/4410
        // per sample.
        releaseRate = (float) (level / (parameters.release * sampleRate));
        state = State::release;
    }
    else
    {
        reset();
    }
}

void ReferenceAmpEnvelope::recalculateRates() noexcept
{
    attackRate = ratePerSample (1.0f, parameters.attack, sampleRate);
    decayRate = ratePerSample (1.0f - parameters.sustain, parameters.decay, sampleRate);
    releaseRate = ratePerSample (parameters.sustain, parameters.release, sampleRate);

    // A stage that has lost its length, or a decay already at or below a raised sustain, moves on
    // at once.
    if ((state == State::attack && attackRate <= 0.0f)
        || (state == State::decay && (decayRate <= 0.0f || level <= parameters.sustain)))
        goToNextState();
}

void ReferenceAmpEnvelope::goToNextState() noexcept
{
    if (state == State::attack)
        state = decayRate > 0.0f ? State::decay : State::sustain;
    else if (state == State::decay)
        state = State::sustain;
    else if (state == State::release)
        reset();
}

} // namespace morvantis::reference
