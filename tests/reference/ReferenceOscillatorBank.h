#pragma once

// Frozen: the per-sample oscillator bank as it was before the instrument's engine went block-wise,
// kept here unchanged as part of the test oracle, so that a change to the instrument's own
// oscillator bank cannot change the oracle with it.

#include "synth/Waveform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace morvantis::reference
{

/** One band-limited oscillator with up to four detuned, stereo-spread unison copies.

    Plain value type for the audio thread: nothing here allocates, locks or
    reads a parameter; every control value is an argument.
*/
class ReferenceOscillatorBank
{
public:
    static constexpr int maxUnison = 4;

    /** Sample rate in Hz; a rate that is not a positive finite number is ignored. */
    void prepare (double newSampleRate) noexcept;

    /** Restarts the copies at fixed offsets from startPhase (in cycles, any value). */
    void reset (float startPhase) noexcept;

    /** Renders one stereo sample and advances every copy in use.

        @param frequency   Hz, clamped to [0, 0.49 x sample rate]
        @param unison      number of copies, clamped to 1..4
        @param detune      cents between the centre and the outermost copies, clamped to [0, 100]
        @param spread      stereo spread 0-1
        @param pulseWidth  duty cycle of the pulse wave, clamped to [0.05, 0.95]
    */
    StereoSample process (double frequency, Waveform waveform, int unison,
                          float detune, float spread, float pulseWidth) noexcept;

    /** One sample of one copy at phase (cycles, 0-1) with phaseIncrement cycles per sample. */
    static float renderWave (Waveform waveform, float phase, float phaseIncrement, float pulseWidth) noexcept;

    /** The two-sample polynomial residual that rounds off a unit step at phase 0. */
    static float polyBlep (float phase, float phaseIncrement) noexcept;

    double getPhase (int copy) const noexcept { return phases[(std::size_t) copy]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void updateCopies (int copies, float detune, double frequency, float spread) noexcept;

    std::array<double, maxUnison> phases {};
    double sampleRate = 44100.0;

    // Per-copy values that depend only on the count, detune, frequency and spread.
    // Those are held for long stretches (a settled smoother repeats its value), so
    // the powers, divisions and pan gains are worked out again only when one changes.
    std::array<double, maxUnison> detuneRatios { 1.0, 1.0, 1.0, 1.0 };
    std::array<double, maxUnison> increments {};
    std::array<float, maxUnison> positions {}, leftGains {}, rightGains {};
    int cachedCopies = 0;
    float cachedDetune = -1.0f, cachedSpread = -1.0f;
    double cachedFrequency = -1.0;
};

inline StereoSample ReferenceOscillatorBank::process (double frequency, Waveform waveform, int unison,
                                      float detune, float spread, float pulseWidth) noexcept
{
    const auto copies = std::clamp (unison, 1, maxUnison);
    frequency = std::clamp (frequency, 0.0, 0.49 * sampleRate);
    detune = std::clamp (detune, 0.0f, 100.0f);
    spread = std::clamp (spread, 0.0f, 1.0f);
    pulseWidth = std::clamp (pulseWidth, 0.05f, 0.95f);

    if (copies != cachedCopies || detune != cachedDetune || frequency != cachedFrequency || spread != cachedSpread)
        updateCopies (copies, detune, frequency, spread);

    float left = 0.0f, right = 0.0f;

    for (std::size_t i = 0; i < (std::size_t) copies; ++i)
    {
        const auto increment = increments[i];
        const auto value = renderWave (waveform, (float) phases[i], (float) increment, pulseWidth);

        // phase + increment < 1.49, so one subtraction is the fractional part.
        const auto phase = phases[i] + increment;
        phases[i] = phase >= 1.0 ? phase - 1.0 : phase;

        left += value * leftGains[i];
        right += value * rightGains[i];
    }

    return { left / (float) copies, right / (float) copies };
}

inline float ReferenceOscillatorBank::polyBlep (float phase, float phaseIncrement) noexcept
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

inline float ReferenceOscillatorBank::renderWave (Waveform waveform, float phase, float phaseIncrement, float pulseWidth) noexcept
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

} // namespace morvantis::reference
