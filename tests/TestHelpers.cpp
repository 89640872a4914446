/*
 * Test helpers that build sample-stamped MIDI events, drive a prepared processor block by block
 * and measure the audio it returns. ProcessorHarness prepares its processor once, then render()
 * cuts each request into blocks of blockSize, hands each block only the events that fall inside
 * it, and keeps running pre-clipper figures across every call. Parameters are read and written by
 * raw value through the value-tree state, and rawValues() lists them in parameterIds order so two
 * processors compare element by element. The analysis functions (spectral peak, RMS, peak,
 * finiteness, silence, step size) only read the buffers they are given.
 */
#include "TestHelpers.h"

#include <cmath>

namespace morvantis::test
{

TimedEvent noteOn (int sample, int note, int velocity, int channel)
{
    return { sample, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) };
}

TimedEvent noteOff (int sample, int note, int channel)
{
    return { sample, juce::MidiMessage::noteOff (channel, note) };
}

TimedEvent controller (int sample, int number, int value, int channel)
{
    return { sample, juce::MidiMessage::controllerEvent (channel, number, value) };
}

TimedEvent pitchWheel (int sample, int value, int channel)
{
    return { sample, juce::MidiMessage::pitchWheel (channel, value) };
}

// The mono layout must be set before prepareToPlay so the processor prepares for the bus it will
// render; any channel count other than 1 keeps the default layout.
ProcessorHarness::ProcessorHarness (double rate, int block, int channels)
    : sampleRate (rate), blockSize (block), numChannels (channels)
{
    if (channels == 1)
    {
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
        processor.setBusesLayout (layout);
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

std::vector<float> rawValues (MorvantisSynthAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : parameterIds)
        values.push_back (processor.getValueTreeState().getRawParameterValue (id)->load());
    return values;
}

// An unknown id records a non-fatal test failure and returns, so the test carries on instead of
// crashing.
void setRawParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id, float rawValue)
{
    auto* parameter = state.getParameter (id);
    if (parameter == nullptr)
    {
        ADD_FAILURE() << "unknown parameter " << id;
        return;
    }
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (rawValue));
}

void ProcessorHarness::set (const juce::String& id, float rawValue)
{
    setRawParameter (processor.getValueTreeState(), id, rawValue);
}

float ProcessorHarness::get (const juce::String& id) const
{
    return const_cast<MorvantisSynthAudioProcessor&> (processor).getValueTreeState().getRawParameterValue (id)->load();
}

// Event samples count from the start of this call, not from samplesRendered, so events before 0 or
// at numSamples and beyond are never delivered.
juce::AudioBuffer<float> ProcessorHarness::render (int numSamples, const std::vector<TimedEvent>& events)
{
    juce::AudioBuffer<float> output (numChannels, numSamples);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // Example: 1000 samples in blocks of 512 give chunks of 512 and 488; the last setSize
        // shrinks the block while keeping its memory.
        const auto length = std::min (blockSize, numSamples - start);
        block.setSize (numChannels, length, false, false, true);
        midi.clear();

        // An event at sample 700 lands in the second chunk at offset 700 - 512 = 188.
        for (const auto& event : events)
            if (event.sample >= start && event.sample < start + length)
                midi.addEvent (event.message, event.sample - start);

        processor.processBlock (block, midi);
        // Read after every block, because the processor only reports its latest block; one
        // non-finite block keeps the flag false for the harness's lifetime.
        const auto level = processor.getLastLevelBeforeClipper();
        allFiniteBeforeClipper = allFiniteBeforeClipper && level.finite;
        loudestBeforeClipper = std::max (loudestBeforeClipper, level.peak);

        for (int channel = 0; channel < numChannels; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }

    samplesRendered += numSamples;
    return output;
}

double spectralPeakHz (const float* samples, int length, double sampleRate)
{
    // A Hann-windowed DFT on a fine grid around the coarse FFT peak is plenty
    // for tests and needs no FFT size constraints.
    constexpr int order = 15;
    // 1 << 15 is 32768 bins; longer inputs are cut to that, and shorter ones are zero-padded after
    // the window.
    const int fftSize = 1 << order;
    const int n = std::min (length, fftSize);

    juce::dsp::FFT fft (order);
    // The frequency-only transform works in place and needs twice fftSize floats.
    std::vector<float> data ((size_t) fftSize * 2, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const auto window = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) (n - 1));
        data[(size_t) i] = samples[i] * window;
    }
    fft.performFrequencyOnlyForwardTransform (data.data());

    // The search skips bin 0 (DC) and stops two bins short of Nyquist so that peakBin - 1 and
    // peakBin + 1 always exist for the interpolation.
    int peakBin = 1;
    for (int bin = 1; bin < fftSize / 2 - 1; ++bin)
        if (data[(size_t) bin] > data[(size_t) peakBin])
            peakBin = bin;

    // Parabolic interpolation on log magnitudes.
    const auto a = std::log (data[(size_t) peakBin - 1] + 1.0e-12f);
    // The 1e-12 floor keeps log finite when a bin is exactly zero.
    const auto b = std::log (data[(size_t) peakBin] + 1.0e-12f);
    const auto c = std::log (data[(size_t) peakBin + 1] + 1.0e-12f);
    const auto offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    // Example: at 48000 Hz, bin 100 with equal neighbours (offset 0) gives 100 * 48000 / 32768 ≈
    // 146.5 Hz.
    return ((double) peakBin + offset) * sampleRate / fftSize;
}

double spectralPeakHz (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double sampleRate)
{
    return spectralPeakHz (buffer.getReadPointer (channel, start), length, sampleRate);
}

float rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    // Silence maps to -200 dB instead of minus infinity, so comparisons stay finite.
    return juce::Decibels::gainToDecibels (buffer.getRMSLevel (channel, start, length), -200.0f);
}

float peakAbs (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples());
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

// A channel fails only when its magnitude is strictly above the threshold.
bool isSilent (const juce::AudioBuffer<float>& buffer, int start, int length, float threshold)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (buffer.getMagnitude (channel, start, length) > threshold)
            return false;
    return true;
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    // After the deadline the condition is checked once more, so a change made during the last 5 ms
    // dispatch slice still counts as success.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

float largestStep (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float largest = 0.0f;
    // Steps start at start + 1, so the jump into the first sample from the one before the range is
    // not counted.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = start + 1; i < start + length; ++i)
            largest = std::max (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
    return largest;
}

std::string jackServerNameForThisTest()
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // For example, test Suite.Name gives "morvantis-Suite.Name".
    return std::string ("morvantis-") + test->test_suite_name() + "." + test->name();
}

} // namespace morvantis::test
