#include "synth/OscillatorBank.h"
#include "synth/VectorDispatch.h"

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
    {
        sampleRate = newSampleRate;
        cachedFrequency = -1.0; // the increments depend on the rate
    }
}

void OscillatorBank::reset (float startPhase) noexcept
{
    const auto start = wrapPhase ((double) startPhase);

    for (std::size_t i = 0; i < phases.size(); ++i)
        phases[i] = wrapPhase (start + startOffsets[i]);
}

void OscillatorBank::updateCopies (int copies, float detune, double frequency, float spread) noexcept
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

void OscillatorBank::prepareIncrements (int copies, Control<double> frequency, Control<float> detune) noexcept
{
    if (! (frequency.constant && detune.constant))
        return;

    // The block path pans the copies itself, so the cached spread is passed on unchanged;
    // only a new count, detune or frequency makes the increments worth working out again.
    const auto d = std::clamp (detune[0], 0.0f, 100.0f);
    const auto f = std::clamp (frequency[0], 0.0, 0.49 * sampleRate);
    if (copies != cachedCopies || d != cachedDetune || f != cachedFrequency)
        updateCopies (copies, d, f, cachedSpread);
}

MORVANTIS_VECTOR_CLONES
void OscillatorBank::phasesOfCopy (int copy, int copies, Control<double> frequency, Control<float> detune,
                                   float* phase, float* increment, int numSamples) noexcept
{
    const auto i = (size_t) copy;
    const auto nyquistLimit = 0.49 * sampleRate;

    if (frequency.constant && detune.constant)
    {
        const auto step = increments[i]; // set by prepareIncrements() for the block
        const auto start = phases[i];

        // Each phase from the block's start: no sample waits for the one before.
        for (int k = 0; k < numSamples; ++k)
        {
            const auto t = start + (double) k * step;
            phase[k] = (float) (t - (double) (int) t);
        }
        std::fill (increment, increment + numSamples, (float) step);

        const auto end = start + (double) numSamples * step;
        phases[i] = end - (double) (int) end;
        return;
    }

    // Moving controls (a glide, a bend, a tuning or detune ramp): one sample at a time.
    const auto position = copies == 1 ? 0.0f : -1.0f + 2.0f * (float) copy / (float) (copies - 1);
    auto current = phases[i];
    for (int k = 0; k < numSamples; ++k)
    {
        const auto f = std::clamp (frequency[k], 0.0, nyquistLimit);
        const auto d = std::clamp (detune[k], 0.0f, 100.0f);
        const auto ratio = d == 0.0f || copies == 1 ? 1.0 : std::pow (2.0, (double) (d * position) / 1200.0);
        const auto step = std::clamp (f * ratio / sampleRate, 0.0, 0.49);
        phase[k] = (float) current;
        increment[k] = (float) step;
        current += step;
        if (current >= 1.0)
            current -= 1.0;
    }
    phases[i] = current;
}

MORVANTIS_VECTOR_CLONES
void OscillatorBank::renderWaveBlock (Waveform waveform, const float* phase, const float* increment,
                                      const float* pulseWidth, float* out, int numSamples) noexcept
{
    // The same shapes as renderWave(), in loops without branches the compiler vectorises.
    // One reciprocal of the increment per sample serves every step residual of that sample.
    const auto blep = [] (float t, float dt, float perIncrement) noexcept
    {
        const auto x1 = t * perIncrement;
        const auto x2 = (t - 1.0f) * perIncrement;
        const auto rising = 2.0f * x1 - x1 * x1 - 1.0f;
        const auto falling = x2 * x2 + 2.0f * x2 + 1.0f;
        return dt <= 0.0f ? 0.0f : (t < dt ? rising : (t > 1.0f - dt ? falling : 0.0f));
    };
    const auto reciprocal = [] (float dt) noexcept { return dt > 0.0f ? 1.0f / dt : 0.0f; };

    switch (waveform)
    {
        case Waveform::sine:
            for (int k = 0; k < numSamples; ++k)
                out[k] = sinTurns (phase[k]);
            return;

        case Waveform::saw:
            for (int k = 0; k < numSamples; ++k)
                out[k] = 2.0f * phase[k] - 1.0f - blep (phase[k], increment[k], reciprocal (increment[k]));
            return;

        case Waveform::square:
        case Waveform::pulse:
        {
            const auto square = waveform == Waveform::square;
            for (int k = 0; k < numSamples; ++k)
            {
                const auto t = phase[k], dt = increment[k], width = pulseWidth[k];
                const auto duty = square ? 0.5f : (width < 0.05f ? 0.05f : (width > 0.95f ? 0.95f : width));
                const auto naive = t < duty ? 1.0f : -1.0f;
                const auto falling = t - duty < 0.0f ? t - duty + 1.0f : t - duty;
                const auto perIncrement = reciprocal (dt);
                out[k] = naive + blep (t, dt, perIncrement) - blep (falling, dt, perIncrement);
            }
            return;
        }

        case Waveform::triangle:
            for (int k = 0; k < numSamples; ++k)
                out[k] = 1.0f - 4.0f * std::abs (phase[k] - 0.5f);
            return;
    }

    std::fill (out, out + numSamples, 0.0f);
}

MORVANTIS_VECTOR_CLONES
void OscillatorBank::renderBlock (Control<double> frequency, Waveform waveform, int unison, Control<float> detune,
                                  Control<float> spread, const float* pulseWidth, float* left, float* right, int numSamples) noexcept
{
    const auto copies = std::clamp (unison, 1, maxUnison);
    prepareIncrements (copies, frequency, detune);
    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    float phase[maxBlock], increment[maxBlock], value[maxBlock];

    for (int copy = 0; copy < copies; ++copy)
    {
        phasesOfCopy (copy, copies, frequency, detune, phase, increment, numSamples);
        renderWaveBlock (waveform, phase, increment, pulseWidth, value, numSamples);

        const auto position = copies == 1 ? 0.0f : -1.0f + 2.0f * (float) copy / (float) (copies - 1);
        if (spread.constant)
        {
            const auto pan = std::clamp (spread[0], 0.0f, 1.0f) * position;
            const auto leftGain = 1.0f - std::max (pan, 0.0f), rightGain = 1.0f + std::min (pan, 0.0f);
            for (int k = 0; k < numSamples; ++k)
            {
                left[k] += value[k] * leftGain;
                right[k] += value[k] * rightGain;
            }
        }
        else
        {
            for (int k = 0; k < numSamples; ++k)
            {
                const auto pan = std::clamp (spread[k], 0.0f, 1.0f) * position;
                left[k] += value[k] * (1.0f - std::max (pan, 0.0f));
                right[k] += value[k] * (1.0f + std::min (pan, 0.0f));
            }
        }
    }

    if (copies > 1)
    {
        const auto scale = (float) copies;
        for (int k = 0; k < numSamples; ++k)
        {
            left[k] /= scale;
            right[k] /= scale;
        }
    }
}

void OscillatorBank::advance (Control<double> frequency, int unison, Control<float> detune, int numSamples) noexcept
{
    const auto copies = std::clamp (unison, 1, maxUnison);
    prepareIncrements (copies, frequency, detune);
    float phase[maxBlock], increment[maxBlock];
    for (int copy = 0; copy < copies; ++copy)
        phasesOfCopy (copy, copies, frequency, detune, phase, increment, numSamples);

    // Unused copies keep their phases, as process() leaves them.
}

} // namespace morvantis
