/*
 * Checks that SpaceReverb matches juce::Reverb when both get the same parameters from
 * reverbParametersFor, in stereo and mono, at three rates and with parameters moved mid-run. It
 * also checks that its tail keeps falling through a minute of silence. One helper builds a noisy
 * two-tone burst followed by silence, and another measures how far our output strays from juce's,
 * in dB.
 */
#include "TestHelpers.h"

#include "synth/SpaceReverb.h"

#include <random>

namespace morvantis::test
{
namespace
{
/** Half a second of a chord-like test signal, then silence. */
juce::AudioBuffer<float> burstThenSilence (int numSamples, double rate)
{
    juce::AudioBuffer<float> input (2, numSamples);
    input.clear();
    // A fixed seed keeps every run's input the same.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
    // The burst lasts min(numSamples, 0.5 * rate) samples, so at 48000 Hz that is 24000; the rest
    // stays cleared to zero.
    for (int i = 0; i < std::min (numSamples, (int) (0.5 * rate)); ++i)
        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, 0.5f * std::sin ((float) i * (0.05f + 0.01f * (float) channel)) + noise (random));
    return input;
}

double differenceDb (const juce::AudioBuffer<float>& ours, const juce::AudioBuffer<float>& theirs, int channels)
{
    double difference = 0.0, signal = 0.0;
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < theirs.getNumSamples(); ++i)
        {
            difference += std::pow ((double) ours.getSample (channel, i) - theirs.getSample (channel, i), 2.0);
            signal += std::pow ((double) theirs.getSample (channel, i), 2.0);
        }
    // This is the error energy over the reference energy; at -80 dB the error is 1e-8 of the
    // signal. The 1e-30 keeps log10 finite when the outputs match exactly.
    return 10.0 * std::log10 (difference / signal + 1.0e-30);
}
} // namespace

TEST (SpaceReverb, SoundsLikeJucesReverbWithItsParametersAndRamps)
{
    juce::ScopedNoDenormals noDenormals;
    struct Case { float size, damping, width, mix; double rate; };
    const Case cases[] { { 0.62f, 0.32f, 1.0f, 0.22f, 48000.0 }, { 1.0f, 0.0f, 0.5f, 0.85f, 44100.0 },
                         { 0.0f, 1.0f, 0.0f, 0.5f, 96000.0 } };

    for (const auto& c : cases)
        for (int channels : { 2, 1 })
        {
            SCOPED_TRACE (juce::String (c.size) + " " + juce::String (c.damping) + " " + juce::String (c.rate) + " x" + juce::String (channels));
            SpaceReverb ours;
            juce::Reverb theirs;
            ours.setSampleRate (c.rate);
            theirs.setSampleRate (c.rate);

            auto a = burstThenSilence ((int) c.rate * 2, c.rate);
            // The copy lets both reverbs work in place on identical input.
            auto b = a;
            // Blocks of odd sizes, with the parameters moved halfway (a 10 ms ramp in both).
            for (int start = 0, block = 0; start < a.getNumSamples(); start += 173, ++block)
            {
                // The last block is shorter: at 48000 Hz, 96000 samples make 554 blocks of 173
                // (95842) and a final one of 158.
                const auto n = std::min (173, a.getNumSamples() - start);
                // After the first third, size becomes 1 - size and mix becomes 0.85 - mix (for
                // example 0.62 to 0.38 and 0.22 to 0.63), so both ramps are exercised.
                const auto moved = start > a.getNumSamples() / 3;
                const auto parameters = MorvantisSynthAudioProcessor::reverbParametersFor (
                    moved ? 1.0f - c.size : c.size, c.damping, c.width, moved ? 0.85f - c.mix : c.mix);
                ours.setParameters (parameters);
                theirs.setParameters (parameters);
                if (channels == 2)
                {
                    ours.processStereo (a.getWritePointer (0, start), a.getWritePointer (1, start), n);
                    theirs.processStereo (b.getWritePointer (0, start), b.getWritePointer (1, start), n);
                }
                else
                {
                    ours.processMono (a.getWritePointer (0, start), n);
                    theirs.processMono (b.getWritePointer (0, start), n);
                }
            }
            // In the mono case only channel 0 is compared, since channel 1 is left as the
            // untouched input.
            EXPECT_LT (differenceDb (a, b, channels), -80.0);
        }
}

TEST (SpaceReverb, ATailDiesAwayToSilence)
{
    // juce::Reverb rounds its comb samples to a grid of 7.5e-9, which keeps a limit cycle
    // going at about -90 dBFS in the largest room; this one keeps decaying, far below -200 dBFS.
    juce::ScopedNoDenormals noDenormals;
    SpaceReverb reverb;
    reverb.setSampleRate (48000.0);
    reverb.setParameters (MorvantisSynthAudioProcessor::reverbParametersFor (1.0f, 0.0f, 1.0f, 0.85f));

    auto signal = burstThenSilence (48000, 48000.0);
    reverb.processStereo (signal.getWritePointer (0), signal.getWritePointer (1), 48000);
    // Samples 24000 to 48000 follow the burst, so any level there is the reverb's tail.
    EXPECT_GT (signal.getMagnitude (0, 24000, 24000), 0.01f);

    juce::AudioBuffer<float> silence (2, 48000);
    auto peak = std::numeric_limits<float>::max();
    int seconds = 0;
    for (; seconds < 60; ++seconds)
    {
        silence.clear();
        reverb.processStereo (silence.getWritePointer (0), silence.getWritePointer (1), 48000);
        const auto newPeak = silence.getMagnitude (0, 48000);
        // The 1% slack allows a tiny rise from one second to the next.
        ASSERT_LE (newPeak, peak * 1.01f) << "second " << seconds; // only ever falls
        peak = newPeak;
    }
    EXPECT_LT (peak, 1.0e-10f) << "still " << juce::Decibels::gainToDecibels (peak, -300.0f) << " dBFS after a minute";
}

} // namespace morvantis::test
