#pragma once

#include "synth/Lanes.h"
#include "synth/Waveform.h"

#include <array>
#include <cstddef>

namespace morvantis
{

/** One band-limited oscillator with up to four detuned, stereo-spread unison copies.

    Plain value type for the audio thread: nothing here allocates, locks or reads a
    parameter; every control value is an argument. The shapes are those of WaveShapes.h,
    the loops SoundKernels::addOscillatorCopy.
*/
class OscillatorBank
{
public:
    static constexpr int maxUnison = 4;

    /** Sample rate in Hz; a rate that is not a positive finite number is ignored. */
    void prepare (double newSampleRate) noexcept;

    /** Restarts the copies at fixed offsets from startPhase (in cycles, any value). */
    void reset (float startPhase) noexcept;

    /** One stretch's controls. */
    struct Controls
    {
        Waveform waveform = Waveform::sine;
        int unison = 1;                    // copies, clamped to 1..4
        ControlValues<double> frequency;   // Hz, clamped to [0, 0.49 x sample rate]
        ControlValues<float> detune;       // cents between the centre and the outermost copies, clamped to [0, 100]
        ControlValues<float> spread;       // stereo spread 0-1
        const float* pulseWidth = nullptr; // per sample: the pulse's duty cycle, clamped to [0.05, 0.95]
    };

    /** Renders numSamples (at most stretchLength) into left and right, the copies summed and
        divided by their number, and advances the phases. Each copy's phase moves by
        frequency x 2^(detune x position / 1200) / sample rate cycles per sample (at most
        0.49), its position spread evenly from -1 to 1. */
    void render (const Controls& controls, float* left, float* right, int numSamples) noexcept;

    /** Advances the phases as render() would, without rendering: for a silent source. */
    void advance (ControlValues<double> frequency, int unison, ControlValues<float> detune, int numSamples) noexcept;

    double getPhase (int copy) const noexcept { return phases[(std::size_t) copy]; }
    bool hasFinitePhases() const noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    /** Where copy `copy` of `copies` sits in the spread, -1 to 1. */
    static float positionOf (int copy, int copies) noexcept
    {
        return copies == 1 ? 0.0f : -1.0f + 2.0f * (float) copy / (float) (copies - 1);
    }

private:
    /** The phases and increments of the stretch: the copies' start phases, and the frequency's
        running sum, worked out once for all copies. */
    struct Motion;

    Motion moveThrough (ControlValues<double> frequency, int copies, ControlValues<float> detune, int numSamples) noexcept;
    void advance (const Motion& motion, int copies, int numSamples) noexcept;
    void updateRatios (int copies, float detune) noexcept;

    std::array<double, maxUnison> phases {};
    double sampleRate = 44100.0;

    // The copies' frequency ratios, 2^(detune x position / 1200): worked out again only when
    // the count or the detune changes, which they seldom do.
    std::array<double, maxUnison> detuneRatios { 1.0, 1.0, 1.0, 1.0 };
    int ratiosCopies = 0;
    float ratiosDetune = -1.0f;
};

} // namespace morvantis
