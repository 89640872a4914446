// CPU cost of the instrument per second of 48 kHz stereo audio in 512-sample blocks.
//   core_pct:   percent of one core the instrument needs to keep up in real time
//   realtime_x: how many times faster than real time it renders

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
using morvantis::MorvantisSynthAudioProcessor;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

void setRaw (MorvantisSynthAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void renderHeldVoices (benchmark::State& state, int numVoices, bool worstCase)
{
    MorvantisSynthAudioProcessor processor;
    if (worstCase)
    {
        for (auto [id, value] : { std::pair { "osc1Unison", 4.0f }, { "osc2Unison", 4.0f }, { "osc1Wave", 4.0f },
                                  { "osc2Wave", 1.0f }, { "subLevel", 0.6f }, { "subWave", 1.0f }, { "noiseLevel", 0.4f },
                                  { "filterDrive", 18.0f }, { "filterType", 2.0f }, { "reverbMix", 0.5f } })
            setRaw (processor, id, value);
    }

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i * 3, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerSecond; ++block)
            processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    if (processor.getEngine().getNumActiveVoices() != numVoices)
        state.SkipWithError ("voices ended while held");

    state.counters["realtime_x"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core_pct"] = benchmark::Counter (0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void oneVoiceDefaultPatch (benchmark::State& state) { renderHeldVoices (state, 1, false); }
void sixteenVoicesDefaultPatch (benchmark::State& state) { renderHeldVoices (state, 16, false); }
void sixteenVoicesWorstCase (benchmark::State& state) { renderHeldVoices (state, 16, true); }
} // namespace

BENCHMARK (oneVoiceDefaultPatch)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sixteenVoicesDefaultPatch)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sixteenVoicesWorstCase)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
