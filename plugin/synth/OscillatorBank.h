#pragma once

#include "synth/Waveform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace morvantis
{

/** sin(2 pi t) for a phase t in cycles, 0 <= t < 1, within 1.5e-7: folded onto a quarter
    cycle and a Taylor polynomial to the 13th power there. Branch-free, so it vectorises. */
inline float sinTurns (float t) noexcept
{
    const auto x = t - 0.5f;                           // sin(2 pi t) = -sin(2 pi x)
    const auto a = std::fabs (x);
    const auto y = a < 0.25f ? a : 0.5f - a;           // sin(pi - u) = sin u
    const auto y2 = y * y;
    const auto s = y * (6.28318531f + y2 * (-41.3417022f + y2 * (81.6052493f + y2 * (-76.7058597f
                 + y2 * (42.0586940f + y2 * (-15.0946426f + y2 * 3.81995433f))))));
    return x < 0.0f ? s : -s;
}

/** One band-limited oscillator with up to four detuned, stereo-spread unison copies.

    Plain value type for the audio thread: nothing here allocates, locks or
    reads a parameter; every control value is an argument.
*/
class OscillatorBank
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

    /** Most samples one render call asks of renderBlock() at once. */
    static constexpr int maxBlock = 64;

    /** A control value for each sample of a block, or one for all (values[0]) when it holds still. */
    template <typename T>
    struct Control
    {
        const T* values;
        bool constant;

        T operator[] (int i) const noexcept { return values[constant ? 0 : i]; }
    };

    /** What process() would give for numSamples (at most maxBlock) samples, written to left
        and right: the same clamps, phases and copies, worked out a block at a time and, where
        the controls hold still, for all samples at once. */
    void renderBlock (Control<double> frequency, Waveform waveform, int unison, Control<float> detune,
                      Control<float> spread, const float* pulseWidth, float* left, float* right, int numSamples) noexcept;

    /** Advances the phases as renderBlock() would, without rendering: for a silent source. */
    void advance (Control<double> frequency, int unison, Control<float> detune, int numSamples) noexcept;

    /** One sample of one copy at phase (cycles, 0-1) with phaseIncrement cycles per sample. */
    static float renderWave (Waveform waveform, float phase, float phaseIncrement, float pulseWidth) noexcept;

    /** The two-sample polynomial residual that rounds off a unit step at phase 0. */
    static float polyBlep (float phase, float phaseIncrement) noexcept;

    double getPhase (int copy) const noexcept { return phases[(std::size_t) copy]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void updateCopies (int copies, float detune, double frequency, float spread) noexcept;

    /** While frequency and detune hold still, works the copies' increments out once for the block. */
    void prepareIncrements (int copies, Control<double> frequency, Control<float> detune) noexcept;

    /** The phases (narrowed to float) and increments of one copy over a block; advances it. */
    void phasesOfCopy (int copy, int copies, Control<double> frequency, Control<float> detune,
                       float* phase, float* increment, int numSamples) noexcept;

    static void renderWaveBlock (Waveform waveform, const float* phase, const float* increment,
                                 const float* pulseWidth, float* out, int numSamples) noexcept;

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

inline StereoSample OscillatorBank::process (double frequency, Waveform waveform, int unison,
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

inline float OscillatorBank::polyBlep (float phase, float phaseIncrement) noexcept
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

inline float OscillatorBank::renderWave (Waveform waveform, float phase, float phaseIncrement, float pulseWidth) noexcept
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

} // namespace morvantis
