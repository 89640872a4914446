/*
 * Runs a Freeverb-style reverb in chunks. setSampleRate() sizes every delay line from its 44.1 kHz
 * tuning and sets the chunk length to the shortest line, and processStereo and processMono step
 * through their buffers by that length. In each chunk the dry input is summed into one scaled
 * feed, the shared kernels run all eight combs of a channel side by side and then its all-pass
 * chain in series, and the wet result is mixed back over the dry signal with per-sample gains.
 * setParameters() only sets smoother targets and the input gain, so changes reach the sound over
 * the smoothers' ramp.
 */
#include "synth/SpaceReverb.h"

#include <algorithm>
#include <cmath>

namespace morvantis
{
namespace
{
// Freeverb's line lengths at 44.1 kHz; the right channel's are 23 samples longer.
constexpr std::array<int, SpaceReverb::numCombs> combTunings { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr std::array<int, SpaceReverb::numAllPasses> allPassTunings { 556, 441, 341, 225 };
// Added to every comb and all-pass tuning for the right channel (side 1) before the length is
// scaled to the rate.
constexpr int stereoSpread = 23;

// juce::Reverb's scalings, so the parameters mean what they mean there.
constexpr float wetScale = 3.0f, dryScale = 2.0f, roomScale = 0.28f, roomOffset = 0.7f, dampScale = 0.4f;
} // namespace

SpaceReverb::SpaceReverb()
{
    // Targets are set first: JUCE's SmoothedValue::reset() in setSampleRate() also jumps each
    // smoother to its target, so a new reverb starts at its default settings without a ramp.
    setParameters ({});
    setSampleRate (44100.0);
}

void SpaceReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0.0);
    // The rate is truncated to whole Hz and each length is rate x tuning / 44100 in integer
    // arithmetic: at 48000 Hz the first left comb gets 48000 x 1116 / 44100 = 1214 samples
    // (1214.69 truncated), the right one 48000 x 1139 / 44100 = 1239.
    const auto rate = (int) sampleRate;
    // Starts at the size of the scratch arrays in processStereo and processMono, so chunkLength
    // never exceeds them; each line then lowers it to no more than its own length.
    auto shortest = reverbChunkLength;

    for (int side = 0; side < 2; ++side)
    {
        auto& channel = channels[(size_t) side];
        for (size_t i = 0; i < combTunings.size(); ++i)
        {
            auto& line = channel.combLines[i];
            // std::max keeps every line at least one sample long. assign() both resizes and zeroes
            // the line, so a rate change also clears the tail.
            line.assign ((size_t) std::max (1, rate * (combTunings[i] + side * stereoSpread) / 44100), 0.0f);
            // The bank holds raw pointers into the vectors, so they are taken again after every
            // assign(), which may reallocate.
            channel.combs.lines[i] = line.data();
            channel.combs.lengths[i] = (int) line.size();
            channel.combs.positions[i] = 0;
            channel.combs.memory[i] = 0.0f;
            shortest = std::min (shortest, (int) line.size());
        }
        for (size_t i = 0; i < allPassTunings.size(); ++i)
        {
            auto& line = channel.allPassLines[i];
            line.assign ((size_t) std::max (1, rate * (allPassTunings[i] + side * stereoSpread) / 44100), 0.0f);
            channel.allPasses.lines[i] = line.data();
            channel.allPasses.lengths[i] = (int) line.size();
            channel.allPasses.positions[i] = 0;
            shortest = std::min (shortest, (int) line.size());
        }
    }
    // At 44.1 kHz the shortest line is the last left all-pass, 225 samples, so chunks are at most
    // 225 samples unless reverbChunkLength is smaller.
    chunkLength = shortest;

    // Each ramp becomes 10 ms at the new rate, and a ramp under way ends at its target.
    for (auto* smoother : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        smoother->reset (sampleRate, 0.01);
}

void SpaceReverb::setParameters (const Parameters& newParameters) noexcept
{
    // As in juce::Reverb, freezeMode is a float, and 0.5 or above freezes.
    const auto frozen = newParameters.freezeMode >= 0.5f;
    const auto wet = newParameters.wetLevel * wetScale;

    dryGain.setTargetValue (newParameters.dryLevel * dryScale);
    // At width 1 the gains are (wet, 0), so each output hears only its own channel's tail; at
    // width 0 both are wet / 2, the same mix on both sides. With wetLevel 0.33 and width 1: wet =
    // 0.99, wetGain1 = 0.99, wetGain2 = 0.
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));
    // Frozen: no new input, damping 0 and feedback 1, so the combs keep what they hold. The input
    // gain switches at once and is not smoothed.
    inputGain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : newParameters.damping * dampScale);
    // roomSize 0..1 maps to feedback 0.7..0.98; 0.5 gives 0.84.
    feedback.setTargetValue (frozen ? 1.0f : newParameters.roomSize * roomScale + roomOffset);
}

// Zeroes every line and the comb filter memories. Positions and smoothers are left as they are, so
// the next samples read silence.
void SpaceReverb::reset() noexcept
{
    for (auto& channel : channels)
    {
        for (auto& line : channel.combLines)
            std::fill (line.begin(), line.end(), 0.0f);
        for (auto& line : channel.allPassLines)
            std::fill (line.begin(), line.end(), 0.0f);
        std::fill (std::begin (channel.combs.memory), std::end (channel.combs.memory), 0.0f);
    }
}

// Reads every sample of every line, so its cost grows with the sample rate.
bool SpaceReverb::hasFiniteState() const noexcept
{
    const auto finite = [] (const std::vector<float>& line)
    {
        return std::all_of (line.begin(), line.end(), [] (float x) { return std::isfinite (x); });
    };

    for (const auto& channel : channels)
    {
        if (! std::all_of (std::begin (channel.combs.memory), std::end (channel.combs.memory), [] (float x) { return std::isfinite (x); }))
            return false;
        for (const auto& line : channel.combLines)
            if (! finite (line))
                return false;
        for (const auto& line : channel.allPassLines)
            if (! finite (line))
                return false;
    }
    return true;
}

// Returns storage either way. While holding, it fills numSamples copies of the target and steps
// nothing; while ramping, it steps once per sample, so each ramp advances by exactly the samples
// processed.
const float* SpaceReverb::controlValues (juce::SmoothedValue<float>& smoother, float* storage, int numSamples) noexcept
{
    if (! smoother.isSmoothing())
    {
        std::fill (storage, storage + numSamples, smoother.getTargetValue());
        return storage;
    }

    for (int i = 0; i < numSamples; ++i)
        storage[i] = smoother.getNextValue();
    return storage;
}

void SpaceReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    // Stack scratch sized for the longest possible chunk, so nothing allocates on the audio
    // thread.
    std::array<float, reverbChunkLength> input, wetLeft, wetRight, dampings, feedbacks, dry, wet1, wet2;

    // 512 samples with a chunk length of 225 run as 225, 225 and 62.
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto n = std::min (chunkLength, numSamples - start);
        auto* l = left + start;
        auto* r = right + start;

        // Both channels feed one mono input, scaled by inputGain (0.015, or 0 when frozen).
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = (l[i] + r[i]) * inputGain;

        const auto* damp = controlValues (damping, dampings.data(), n);
        const auto* fb = controlValues (feedback, feedbacks.data(), n);
        // One runCombs call serves both channels with the same input, damping and feedback values,
        // so left and right differ only in their line lengths.
        CombBank* const banks[] { &channels[0].combs, &channels[1].combs };
        float* const wets[] { wetLeft.data(), wetRight.data() };
        const auto& kernels = soundKernels();
        kernels.runCombs (banks, wets, 2, input.data(), damp, fb, n);
        // The all-passes run in place over each channel's comb output.
        kernels.runAllPasses (channels[0].allPasses, wetLeft.data(), n);
        kernels.runAllPasses (channels[1].allPasses, wetRight.data(), n);

        // Every smoother is stepped by the same n in each chunk, so the five stay in step.
        const auto* d = controlValues (dryGain, dry.data(), n);
        const auto* w1 = controlValues (wetGain1, wet1.data(), n);
        const auto* w2 = controlValues (wetGain2, wet2.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto outL = wetLeft[(size_t) i], outR = wetRight[(size_t) i];
            // Each output gets its own wet signal times wetGain1, the other channel's times
            // wetGain2, and its dry sample times dryGain (dryLevel x 2). l[i] and r[i] are read
            // before they are overwritten.
            l[i] = outL * w1[i] + outR * w2[i] + l[i] * d[i];
            r[i] = outR * w1[i] + outL * w2[i] + r[i] * d[i];
        }
    }
}

// Mono runs only the left channel's lines and gains. wetGain2 is not stepped here, so a ramp on it
// advances only in stereo calls.
void SpaceReverb::processMono (float* samples, int numSamples) noexcept
{
    std::array<float, reverbChunkLength> input, wet, dampings, feedbacks, dry, wet1;

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto n = std::min (chunkLength, numSamples - start);
        auto* s = samples + start;

        for (int i = 0; i < n; ++i)
            input[(size_t) i] = s[i] * inputGain;

        const auto* damp = controlValues (damping, dampings.data(), n);
        const auto* fb = controlValues (feedback, feedbacks.data(), n);
        CombBank* const banks[] { &channels[0].combs };
        float* const wets[] { wet.data() };
        const auto& kernels = soundKernels();
        kernels.runCombs (banks, wets, 1, input.data(), damp, fb, n);
        kernels.runAllPasses (channels[0].allPasses, wet.data(), n);

        const auto* d = controlValues (dryGain, dry.data(), n);
        const auto* w1 = controlValues (wetGain1, wet1.data(), n);
        for (int i = 0; i < n; ++i)
            s[i] = wet[(size_t) i] * w1[i] + s[i] * d[i];
    }
}

} // namespace morvantis
