#include "synth/SpaceReverb.h"

#include <algorithm>

namespace morvantis
{
namespace
{
// Freeverb's line lengths at 44.1 kHz; the right channel's are 23 samples longer.
constexpr std::array<int, SpaceReverb::numCombs> combTunings { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr std::array<int, SpaceReverb::numAllPasses> allPassTunings { 556, 441, 341, 225 };
constexpr int stereoSpread = 23;

// juce::Reverb's scalings, so the parameters mean what they mean there.
constexpr float wetScale = 3.0f, dryScale = 2.0f, roomScale = 0.28f, roomOffset = 0.7f, dampScale = 0.4f;
} // namespace

void SpaceReverb::DelayLine::resize (int length)
{
    buffer.assign ((size_t) std::max (1, length), 0.0f);
    index = 0;
}

void SpaceReverb::DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

SpaceReverb::SpaceReverb()
{
    setParameters ({});
    setSampleRate (44100.0);
}

void SpaceReverb::setSampleRate (double sampleRate)
{
    jassert (sampleRate > 0.0);
    const auto rate = (int) sampleRate;

    for (int side = 0; side < 2; ++side)
    {
        auto& channel = channels[(size_t) side];
        for (size_t i = 0; i < combTunings.size(); ++i)
            channel.combs[i].resize (rate * (combTunings[i] + side * stereoSpread) / 44100);
        for (size_t i = 0; i < allPassTunings.size(); ++i)
            channel.allPasses[i].resize (rate * (allPassTunings[i] + side * stereoSpread) / 44100);
        channel.combMemory.fill (0.0f);
    }

    for (auto* smoother : { &damping, &feedback, &dryGain, &wetGain1, &wetGain2 })
        smoother->reset (sampleRate, 0.01);
}

void SpaceReverb::setParameters (const Parameters& newParameters) noexcept
{
    const auto frozen = newParameters.freezeMode >= 0.5f;
    const auto wet = newParameters.wetLevel * wetScale;

    dryGain.setTargetValue (newParameters.dryLevel * dryScale);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));
    inputGain = frozen ? 0.0f : 0.015f;
    damping.setTargetValue (frozen ? 0.0f : newParameters.damping * dampScale);
    feedback.setTargetValue (frozen ? 1.0f : newParameters.roomSize * roomScale + roomOffset);
}

void SpaceReverb::reset() noexcept
{
    for (auto& channel : channels)
    {
        for (auto& line : channel.combs)
            line.clear();
        for (auto& line : channel.allPasses)
            line.clear();
        channel.combMemory.fill (0.0f);
    }
}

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

void SpaceReverb::runCombs (Channel& channel, const float* input, float* wet, int numSamples,
                            const float* dampings, const float* feedbacks) noexcept
{
    constexpr auto n = (size_t) numCombs;
    std::array<float*, n> write;
    std::array<int, n> left; // samples before each line wraps
    auto last = channel.combMemory;
    for (size_t j = 0; j < n; ++j)
    {
        auto& line = channel.combs[j];
        write[j] = line.buffer.data() + line.index;
        left[j] = (int) line.buffer.size() - line.index;
    }

    // All eight combs side by side, one sample at a time: eight independent recurrences keep
    // the processor busy where one alone would wait on each result. The sum runs over the
    // combs in order, as juce::Reverb's does.
    for (int i = 0; i < numSamples;)
    {
        const auto run = std::min (numSamples - i, *std::min_element (left.begin(), left.end()));
        for (int k = 0; k < run; ++k, ++i)
        {
            const auto x = input[i];
            const auto damp = dampings[i], keep = 1.0f - damp, fb = feedbacks[i];
            auto sum = 0.0f;
            for (size_t j = 0; j < n; ++j)
            {
                const auto output = write[j][k];
                last[j] = (output * keep) + (last[j] * damp);
                write[j][k] = x + (last[j] * fb);
                sum += output;
            }
            wet[i] = sum;
        }

        for (size_t j = 0; j < n; ++j)
        {
            write[j] += run;
            left[j] -= run;
            if (left[j] == 0)
            {
                write[j] = channel.combs[j].buffer.data();
                left[j] = (int) channel.combs[j].buffer.size();
            }
        }
    }

    for (size_t j = 0; j < n; ++j)
        channel.combs[j].index = (int) (write[j] - channel.combs[j].buffer.data());
    channel.combMemory = last;
}

void SpaceReverb::runAllPasses (Channel& channel, float* wet, int numSamples) noexcept
{
    for (auto& line : channel.allPasses)
    {
        auto* buffer = line.buffer.data();
        const auto size = (int) line.buffer.size();
        auto index = line.index;

        for (int i = 0; i < numSamples;)
        {
            const auto run = std::min (numSamples - i, size - index);
            for (int k = 0; k < run; ++k, ++i, ++index)
            {
                const auto delayed = buffer[index];
                const auto input = wet[i];
                buffer[index] = input + (delayed * 0.5f);
                wet[i] = delayed - input;
            }
            if (index == size)
                index = 0;
        }

        line.index = index;
    }
}

void SpaceReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    std::array<float, maxChunk> input, wetLeft, wetRight, dampings, feedbacks, dry, wet1, wet2;

    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const auto n = std::min (maxChunk, numSamples - start);
        auto* l = left + start;
        auto* r = right + start;

        for (int i = 0; i < n; ++i)
            input[(size_t) i] = (l[i] + r[i]) * inputGain;

        const auto* damp = controlValues (damping, dampings.data(), n);
        const auto* fb = controlValues (feedback, feedbacks.data(), n);
        runCombs (channels[0], input.data(), wetLeft.data(), n, damp, fb);
        runCombs (channels[1], input.data(), wetRight.data(), n, damp, fb);
        runAllPasses (channels[0], wetLeft.data(), n);
        runAllPasses (channels[1], wetRight.data(), n);

        const auto* d = controlValues (dryGain, dry.data(), n);
        const auto* w1 = controlValues (wetGain1, wet1.data(), n);
        const auto* w2 = controlValues (wetGain2, wet2.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto outL = wetLeft[(size_t) i], outR = wetRight[(size_t) i];
            l[i] = outL * w1[i] + outR * w2[i] + l[i] * d[i];
            r[i] = outR * w1[i] + outL * w2[i] + r[i] * d[i];
        }
    }
}

void SpaceReverb::processMono (float* samples, int numSamples) noexcept
{
    std::array<float, maxChunk> input, wet, dampings, feedbacks, dry, wet1;

    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const auto n = std::min (maxChunk, numSamples - start);
        auto* s = samples + start;

        for (int i = 0; i < n; ++i)
            input[(size_t) i] = s[i] * inputGain;

        const auto* damp = controlValues (damping, dampings.data(), n);
        const auto* fb = controlValues (feedback, feedbacks.data(), n);
        runCombs (channels[0], input.data(), wet.data(), n, damp, fb);
        runAllPasses (channels[0], wet.data(), n);

        const auto* d = controlValues (dryGain, dry.data(), n);
        const auto* w1 = controlValues (wetGain1, wet1.data(), n);
        for (int i = 0; i < n; ++i)
            s[i] = wet[(size_t) i] * w1[i] + s[i] * d[i];
    }
}

} // namespace morvantis
