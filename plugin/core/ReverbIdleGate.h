#pragma once

namespace morvantis
{

/** Decides when the space reverb may stop running: only once its input has been silent
    long enough for everything in its delay lines to have died away far below hearing.

    The reverb's combs lose -20 log10(feedback) dB on each trip round their longest delay
    line; the gate adds that up over silent blocks and lets the reverb rest after 180 dB,
    which covers the loudest state the combs can reach and the largest wet gain a later
    parameter change can apply. Any sound at the input wakes it at once. Audio thread only.
*/
class ReverbIdleGate
{
public:
    /** Input quieter than this (-160 dBFS) counts as silence. */
    static constexpr float silenceThreshold = 1.0e-8f;

    void prepare (double newSampleRate) noexcept;

    /** Call for every block with the peak of the reverb's input, before deciding to run it.
        Returns true while the reverb must run for this block. */
    bool reverbNeeded (float inputPeak) const noexcept { return ! idle || inputPeak >= silenceThreshold; }

    /** Call after a block the reverb ran on. @return true when the reverb has just gone to
        rest: clear its delay lines (all below -180 dB by then). */
    bool blockProcessed (float inputPeak, float roomSize, int numSamples) noexcept;

    /** For a reverb just cleared (prepare() too): it rests until sound arrives. */
    void reset() noexcept;
    bool isIdle() const noexcept { return idle; }

private:
    double sampleRate = 44100.0;
    double decayDb = 0.0;
    bool idle = false;
};

} // namespace morvantis
