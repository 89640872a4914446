#pragma once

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
    here a tail decays all the way to silence. And it runs about twice as fast: no integer
    division per comb and sample, and settled parameters are not stepped per sample.

    setSampleRate() allocates (message thread); everything else is audio-thread safe.
*/
class SpaceReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    SpaceReverb();

    /** Hz. Sizes and clears the delay lines. */
    void setSampleRate (double sampleRate);

    /** Takes effect with a 10 ms ramp, like juce::Reverb. */
    void setParameters (const Parameters& newParameters) noexcept;

    /** Clears the delay lines. */
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    static constexpr int numCombs = 8, numAllPasses = 4;

private:
    /** A delay line read and written at one moving index. */
    struct DelayLine
    {
        std::vector<float> buffer;
        int index = 0;

        void resize (int length);
        void clear() noexcept;
    };

    struct Channel
    {
        std::array<DelayLine, numCombs> combs;
        std::array<float, numCombs> combMemory {}; // each comb's damping low-pass
        std::array<DelayLine, numAllPasses> allPasses;
    };

    /** The wet signal of one channel for `input` (already scaled by the input gain), added into wet. */
    static void runCombs (Channel& channel, const float* input, float* wet, int numSamples,
                          const float* damping, const float* feedback) noexcept;
    static void runAllPasses (Channel& channel, float* wet, int numSamples) noexcept;

    /** Fills the per-sample values of a smoothed control for the next numSamples (or one constant). */
    static const float* controlValues (juce::SmoothedValue<float>& smoother, float* storage, int numSamples) noexcept;

    static constexpr int maxChunk = 256;

    std::array<Channel, 2> channels;
    float inputGain = 0.015f;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};

} // namespace morvantis
