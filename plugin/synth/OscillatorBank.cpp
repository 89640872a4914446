#include "synth/OscillatorBank.h"

#include <algorithm>
#include <cmath>

namespace morvantis
{
namespace
{
// Offsets of the unison copies' start phases, in cycles: irregular so the
// copies never start in step with each other.
constexpr std::array<double, OscillatorBank::maxUnison> startOffsets { 0.0, 0.173, 0.417, 0.731 };

double wrapPhase (double phase) noexcept
{
    return phase - std::floor (phase);
}
} // namespace

void OscillatorBank::prepare (double newSampleRate) noexcept
{
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void OscillatorBank::reset (float startPhase) noexcept
{
    const auto start = wrapPhase ((double) startPhase);

    for (std::size_t i = 0; i < phases.size(); ++i)
        phases[i] = wrapPhase (start + startOffsets[i]);
}

void OscillatorBank::updateDetuneRatios (int copies, float detune) noexcept
{
    cachedCopies = copies;
    cachedDetune = detune;

    for (int i = 0; i < copies; ++i)
    {
        const auto position = copies == 1 ? 0.0f : -1.0f + 2.0f * (float) i / (float) (copies - 1);
        positions[(size_t) i] = position;
        detuneRatios[(size_t) i] = std::pow (2.0, (double) (detune * position) / 1200.0);
    }
}

StereoSample OscillatorBank::process (double frequency, Waveform waveform, int unison,
                                      float detune, float spread, float pulseWidth) noexcept
{
    const auto copies = std::clamp (unison, 1, maxUnison);
    frequency = std::clamp (frequency, 0.0, 0.49 * sampleRate);
    detune = std::clamp (detune, 0.0f, 100.0f);
    spread = std::clamp (spread, 0.0f, 1.0f);
    pulseWidth = std::clamp (pulseWidth, 0.05f, 0.95f);

    if (copies != cachedCopies || detune != cachedDetune)
        updateDetuneRatios (copies, detune);

    float left = 0.0f, right = 0.0f;

    for (std::size_t i = 0; i < (std::size_t) copies; ++i)
    {
        const auto increment = std::clamp (frequency * detuneRatios[i] / sampleRate, 0.0, 0.49);
        const auto value = renderWave (waveform, (float) phases[i], (float) increment, pulseWidth);

        // phase + increment < 1.49, so one subtraction is the fractional part.
        auto phase = phases[i] + increment;
        phases[i] = phase >= 1.0 ? phase - 1.0 : phase;

        const auto pan = spread * positions[i];
        left += value * (1.0f - std::max (pan, 0.0f));
        right += value * (1.0f + std::min (pan, 0.0f));
    }

    return { left / (float) copies, right / (float) copies };
}

float OscillatorBank::renderWave (Waveform waveform, float phase, float phaseIncrement, float pulseWidth) noexcept
{
    switch (waveform)
    {
        case Waveform::sine:
            return std::sin (6.2831855f * phase);

        case Waveform::saw:
            return 2.0f * phase - 1.0f - polyBlep (phase, phaseIncrement);

        case Waveform::square:
        case Waveform::pulse:
        {
            const auto duty = waveform == Waveform::square ? 0.5f : pulseWidth;
            auto value = phase < duty ? 1.0f : -1.0f;

            if (phaseIncrement <= 0.0f)
                return value;

            value += polyBlep (phase, phaseIncrement);

            auto fallingPhase = phase - duty;
            if (fallingPhase < 0.0f)
                fallingPhase += 1.0f;

            return value - polyBlep (fallingPhase, phaseIncrement);
        }

        case Waveform::triangle:
            return 1.0f - 4.0f * std::abs (phase - 0.5f);
    }

    return 0.0f;
}

float OscillatorBank::polyBlep (float phase, float phaseIncrement) noexcept
{
    if (phaseIncrement <= 0.0f)
        return 0.0f;

    if (phase < phaseIncrement)
    {
        const auto x = phase / phaseIncrement;
        return 2.0f * x - x * x - 1.0f;
    }

    if (phase > 1.0f - phaseIncrement)
    {
        const auto x = (phase - 1.0f) / phaseIncrement;
        return x * x + 2.0f * x + 1.0f;
    }

    return 0.0f;
}

} // namespace morvantis
