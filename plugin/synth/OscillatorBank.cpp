#include "synth/OscillatorBank.h"

#include "synth/SoundKernels.h"

#include <algorithm>
#include <cmath>

namespace morvantis
{
namespace
{
// Offsets of the unison copies' start phases, in cycles: irregular so the
// copies never start in step with each other.
constexpr std::array<double, OscillatorBank::maxUnison> startOffsets { 0.0, 0.173, 0.417, 0.731 };

// Most a copy's phase may move in one sample, in cycles.
constexpr double maximumIncrement = 0.49;

double wrapPhase (double phase) noexcept
{
    return phase - std::floor (phase);
}

double fractionOf (double cycles) noexcept
{
    return cycles - (double) (int) cycles;
}

/** elapsed[k] = the sum of rate[0..k-1], for k up to numSamples. One sum straight through
    waits on every addition before the next; here the stretch's eight blocks of eight are
    summed side by side, then chained. */
void runningSum (const double* rate, double* elapsed, int numSamples) noexcept
{
    constexpr int blocks = stretchLength / laneCount;
    double within[blocks][laneCount], totals[blocks] {};
    for (int m = 0; m < laneCount; ++m)
        for (int b = 0; b < blocks; ++b)
        {
            const auto k = b * laneCount + m;
            within[b][m] = totals[b];
            totals[b] += k < numSamples ? rate[k] : 0.0;
        }

    auto before = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int m = 0; m < laneCount && b * laneCount + m < numSamples; ++m)
            elapsed[b * laneCount + m] = before + within[b][m];
        before += totals[b];
    }
    elapsed[numSamples] = before;
}
} // namespace

/** How the copies move over one stretch. Copy c starts at phases[c] and its phase at sample k
    is phases[c] + cycles[c] x elapsed[k]: elapsed is the running sum of the frequency (or,
    where a copy's increment had to be clamped or its detune moves, of that copy's own
    increments, with cycles 1). */
struct OscillatorBank::Motion
{
    bool held = true;                                   // frequency and detune hold: cycles are the increments
    std::array<double, maxUnison> cycles {};
    std::array<const double*, maxUnison> elapsed {}, rate {};
    // Filled only as far as the stretch needs.
    double elapsedAll[stretchLength + 1], rateAll[stretchLength];
    double elapsedOwn[maxUnison][stretchLength + 1], rateOwn[maxUnison][stretchLength];
};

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

bool OscillatorBank::hasFinitePhases() const noexcept
{
    return std::all_of (phases.begin(), phases.end(), [] (double phase) { return std::isfinite (phase); });
}

void OscillatorBank::updateRatios (int copies, float detune) noexcept
{
    if (copies == ratiosCopies && detune == ratiosDetune)
        return;

    for (int i = 0; i < copies; ++i)
        detuneRatios[(std::size_t) i] = std::pow (2.0, (double) (detune * positionOf (i, copies)) / 1200.0);
    ratiosCopies = copies;
    ratiosDetune = detune;
}

OscillatorBank::Motion OscillatorBank::moveThrough (ControlValues<double> frequency, int copies, ControlValues<float> detune,
                                                    int numSamples) noexcept
{
    Motion motion;
    const auto nyquistLimit = maximumIncrement * sampleRate;

    if (frequency.held && detune.held)
    {
        updateRatios (copies, std::clamp (detune[0], 0.0f, 100.0f));
        const auto f = std::clamp (frequency[0], 0.0, nyquistLimit);
        for (int c = 0; c < copies; ++c)
            motion.cycles[(size_t) c] = std::clamp (f * detuneRatios[(size_t) c] / sampleRate, 0.0, maximumIncrement);
        return motion;
    }

    // A gliding or bending frequency: its running sum, once for every copy.
    motion.held = false;
    auto highest = 0.0;
    for (int k = 0; k < numSamples; ++k)
    {
        const auto f = std::clamp (frequency[k], 0.0, nyquistLimit);
        motion.rateAll[k] = f;
        highest = std::max (highest, f);
    }
    runningSum (motion.rateAll, motion.elapsedAll, numSamples);

    if (detune.held)
        updateRatios (copies, std::clamp (detune[0], 0.0f, 100.0f));

    for (int c = 0; c < copies; ++c)
    {
        const auto i = (size_t) c;
        if (detune.held && highest * detuneRatios[i] / sampleRate <= maximumIncrement)
        {
            motion.cycles[i] = detuneRatios[i] / sampleRate;
            motion.elapsed[i] = motion.elapsedAll;
            motion.rate[i] = motion.rateAll;
            continue;
        }

        // The copy's own increments: its detune moves, or near Nyquist an increment is clamped.
        const auto position = (double) positionOf (c, copies);
        auto own = 0.0;
        for (int k = 0; k < numSamples; ++k)
        {
            const auto ratio = detune.held ? detuneRatios[i]
                                           : std::pow (2.0, (double) std::clamp (detune[k], 0.0f, 100.0f) * position / 1200.0);
            const auto increment = std::clamp (motion.rateAll[k] * ratio / sampleRate, 0.0, maximumIncrement);
            motion.rateOwn[i][k] = increment;
            motion.elapsedOwn[i][k] = own;
            own += increment;
        }
        motion.elapsedOwn[i][numSamples] = own;
        motion.cycles[i] = 1.0;
        motion.elapsed[i] = motion.elapsedOwn[i];
        motion.rate[i] = motion.rateOwn[i];
    }
    return motion;
}

void OscillatorBank::render (const Controls& controls, float* left, float* right, int numSamples) noexcept
{
    const auto copies = std::clamp (controls.unison, 1, maxUnison);
    const auto motion = moveThrough (controls.frequency, copies, controls.detune, numSamples);
    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);

    const auto& kernels = soundKernels();
    for (int c = 0; c < copies; ++c)
    {
        const auto i = (size_t) c;
        OscillatorCopyJob job;
        job.startPhase = phases[i];
        job.cyclesPerUnit = motion.cycles[i];
        job.elapsed = motion.elapsed[i];
        job.rate = motion.rate[i];
        job.waveform = controls.waveform;
        job.pulseWidth = controls.pulseWidth;
        job.position = positionOf (c, copies);
        job.spread = controls.spread.values;
        job.spreadHeld = controls.spread.held;
        kernels.addOscillatorCopy (job, left, right, numSamples);
    }

    advance (motion, copies, numSamples);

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

void OscillatorBank::advance (ControlValues<double> frequency, int unison, ControlValues<float> detune, int numSamples) noexcept
{
    const auto copies = std::clamp (unison, 1, maxUnison);
    advance (moveThrough (frequency, copies, detune, numSamples), copies, numSamples);
}

void OscillatorBank::advance (const Motion& motion, int copies, int numSamples) noexcept
{
    // Unused copies keep their phases.
    for (int c = 0; c < copies; ++c)
    {
        const auto i = (size_t) c;
        const auto moved = motion.held ? (double) numSamples * motion.cycles[i] : motion.cycles[i] * motion.elapsed[i][numSamples];
        phases[i] = fractionOf (phases[i] + moved);
    }
}

} // namespace morvantis
