// Frozen: the per-sample oscillator bank as it was before the instrument's engine went block-wise,
// kept here unchanged as part of the test oracle, so that a change to the instrument's own
// oscillator bank cannot change the oracle with it.

#include "reference/ReferenceOscillatorBank.h"

#include <algorithm>
#include <cmath>

namespace morvantis::reference
{
namespace
{
// Offsets of the unison copies' start phases, in cycles: irregular so the
// copies never start in step with each other.
constexpr std::array<double, ReferenceOscillatorBank::maxUnison> startOffsets { 0.0, 0.173, 0.417, 0.731 };

double wrapPhase (double phase) noexcept
{
    return phase - std::floor (phase);
}
} // namespace

void ReferenceOscillatorBank::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
    {
        sampleRate = newSampleRate;
        cachedFrequency = -1.0; // the increments depend on the rate
    }
}

void ReferenceOscillatorBank::reset (float startPhase) noexcept
{
    const auto start = wrapPhase ((double) startPhase);

    for (std::size_t i = 0; i < phases.size(); ++i)
        phases[i] = wrapPhase (start + startOffsets[i]);
}

void ReferenceOscillatorBank::updateCopies (int copies, float detune, double frequency, float spread) noexcept
{
    if (copies != cachedCopies || detune != cachedDetune)
    {
        for (int i = 0; i < copies; ++i)
        {
            const auto position = copies == 1 ? 0.0f : -1.0f + 2.0f * (float) i / (float) (copies - 1);
            positions[(std::size_t) i] = position;
            detuneRatios[(std::size_t) i] = std::pow (2.0, (double) (detune * position) / 1200.0);
        }
    }

    for (std::size_t i = 0; i < (std::size_t) copies; ++i)
    {
        increments[i] = std::clamp (frequency * detuneRatios[i] / sampleRate, 0.0, 0.49);

        const auto pan = spread * positions[i];
        leftGains[i] = 1.0f - std::max (pan, 0.0f);
        rightGains[i] = 1.0f + std::min (pan, 0.0f);
    }

    cachedCopies = copies;
    cachedDetune = detune;
    cachedFrequency = frequency;
    cachedSpread = spread;
}

} // namespace morvantis::reference
