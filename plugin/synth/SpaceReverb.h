#pragma once

#include "synth/SoundKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace morvantis
{

/** The "space": a Freeverb-style stereo reverb, eight parallel damped combs and four
    series all-passes per channel, with the tunings, gains and 10 ms parameter smoothing
    of juce::Reverb, so it sounds the same.

    Two differences. It leaves denormals to the processor's flush-to-zero instead of
    juce::Reverb's add-and-subtract-0.1 trick, which rounds every comb sample to a grid of
    7.5e-9 and so keeps a limit cycle going for ever (-90 dBFS at the largest room):
    here a tail decays all the way to silence. And it runs several times as fast: the eight
    combs of a channel run side by side, and every all-pass is longer than the chunks it
    runs in, so what a chunk reads from it was written before the chunk and no sample waits
    for the one before.

    setSampleRate() allocates (message thread); everything else is audio-thread safe.
*/
class SpaceReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    static constexpr int numCombs = 8, numAllPasses = AllPassChain::size;
    static_assert (numCombs == laneCount, "a comb bank holds laneCount combs");

    SpaceReverb();

    /** Hz. Sizes and clears the delay lines. */
    void setSampleRate (double sampleRate);

    /** Takes effect with a 10 ms ramp, like juce::Reverb. */
    void setParameters (const Parameters& newParameters) noexcept;

    /** Clears the delay lines. */
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    /** Whether everything in its lines is a finite number (it reads them all). */
    bool hasFiniteState() const noexcept;

    /** Samples it runs at once: below every line's length at this rate. */
    int getChunkLength() const noexcept { return chunkLength; }

private:
    struct Channel
    {
        std::array<std::vector<float>, numCombs> combLines;
        std::array<std::vector<float>, numAllPasses> allPassLines;
        CombBank combs {};
        AllPassChain allPasses {};
    };

    /** Fills the per-sample values of a smoothed control for the next numSamples (or one constant). */
    static const float* controlValues (juce::SmoothedValue<float>& smoother, float* storage, int numSamples) noexcept;

    std::array<Channel, 2> channels;
    int chunkLength = reverbChunkLength;
    float inputGain = 0.015f;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};

} // namespace morvantis
