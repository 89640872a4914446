// libFuzzer target: whatever MIDI a host delivers (any length, running status, sysex
// pieces, positions past the block, automation in between), the instrument renders
// finite audio within +-1, and all-sound-off leaves no voice sounding.

#include "FuzzInstrument.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** Reads the input a byte at a time; zeros once it runs out. */
struct Bytes
{
    const uint8_t* data;
    size_t size, position = 0;

    bool done() const noexcept { return position >= size; }
    uint8_t next() noexcept { return done() ? 0 : data[position++]; }
};

void render (morvantis::MorvantisSynthAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
             juce::MidiBuffer& midi, int numSamples)
{
    buffer.setSize (2, numSamples, false, false, true);
    processor.processBlock (buffer, midi);
    midi.clear();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < numSamples; ++i)
            if (! (std::abs (buffer.getSample (channel, i)) <= 1.0f)) // also catches NaN
                std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = morvantis::fuzz::instrument();
    Bytes input { data, size };

    constexpr double rates[] { 44100.0, 48000.0, 96000.0, 22050.0 };
    const auto sampleRate = rates[input.next() % 4];
    int blockSize = 1 + input.next() * 2; // 1 .. 511
    constexpr int maxBlockSize = 512;

    processor.releaseResources();
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    processor.prepareToPlay (sampleRate, maxBlockSize);

    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    juce::MidiBuffer midi;
    int renderedSamples = 0;
    constexpr int maxSamples = 48000; // keeps one input quick

    while (! input.done() && renderedSamples < maxSamples)
    {
        switch (input.next() % 4)
        {
            case 0: // an event of 1..8 raw bytes at any position, past the block's end too
            {
                const auto length = 1 + input.next() % 8;
                const auto position = (int) input.next() * 3;
                uint8_t bytes[8] {};
                for (int i = 0; i < length; ++i)
                    bytes[i] = input.next();
                midi.addEvent (bytes, length, position);
                break;
            }
            case 1: // automation, extremes included
            {
                const auto& parameters = processor.getParameters();
                auto* parameter = parameters[input.next() % parameters.size()];
                const auto value = input.next();
                parameter->setValueNotifyingHost (value >= 250 ? 1.0f : (float) value / 250.0f);
                break;
            }
            case 2:
                render (processor, buffer, midi, blockSize);
                renderedSamples += blockSize;
                break;
            default:
                blockSize = input.next() % 8 == 0 ? 0 : 1 + input.next() % maxBlockSize; // a zero-sample block too
                break;
        }
    }
    render (processor, buffer, midi, blockSize);

    // All sound off on every channel silences every voice at once.
    for (int channel = 1; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::allSoundOff (channel), 0);
    render (processor, buffer, midi, 1);
    if (processor.getEngine().getNumActiveVoices() != 0)
        std::abort();

    return 0;
}
