#pragma once

#include "synth/Waveform.h"

#include <array>
#include <cstddef>

namespace morvantis
{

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

    /** One sample of one copy at phase (cycles, 0-1) with phaseIncrement cycles per sample. */
    static float renderWave (Waveform waveform, float phase, float phaseIncrement, float pulseWidth) noexcept;

    /** The two-sample polynomial residual that rounds off a unit step at phase 0. */
    static float polyBlep (float phase, float phaseIncrement) noexcept;

    double getPhase (int copy) const noexcept { return phases[(std::size_t) copy]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    void updateDetuneRatios (int copies, float detune) noexcept;

    std::array<double, maxUnison> phases {};
    double sampleRate = 44100.0;

    // The unison pitch ratios depend only on the copy count and the detune, which
    // change far less often than once per sample, so they are kept until either does.
    std::array<double, maxUnison> detuneRatios { 1.0, 1.0, 1.0, 1.0 };
    std::array<float, maxUnison> positions {};
    int cachedCopies = 0;
    float cachedDetune = -1.0f;
};

} // namespace morvantis
