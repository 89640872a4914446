// CPU cost of the instrument per second of 48 kHz stereo audio in 512-sample blocks.
//   core_pct:   percent of one core the instrument needs to keep up in real time
//   realtime_x: how many times faster than real time it renders
// The engine cases run beside the plain per-sample reference engine in the same run;
// speedup_x is the reference's time over the engine's.

#include "core/PluginProcessor.h"
#include "reference/ReferenceEngine.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <chrono>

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

/** Unison 4 + 4, pulse and saw, a square sub, noise, 18 dB of drive, band-pass, reverb. */
void worstCase (MorvantisSynthAudioProcessor& processor)
{
    for (auto [id, value] : { std::pair { "osc1Unison", 4.0f }, { "osc2Unison", 4.0f }, { "osc1Wave", 4.0f },
                              { "osc2Wave", 1.0f }, { "subLevel", 0.6f }, { "subWave", 1.0f }, { "noiseLevel", 0.4f },
                              { "filterDrive", 18.0f }, { "filterType", 2.0f }, { "reverbMix", 0.5f } })
        setRaw (processor, id, value);
}

juce::MidiBuffer heldChord (int numVoices)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < numVoices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i * 3, (juce::uint8) 100), 0);
    return midi;
}

void reportPerSecondOfAudio (benchmark::State& state)
{
    state.counters["realtime_x"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["core_pct"] = benchmark::Counter (0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void renderHeldVoices (benchmark::State& state, int numVoices, bool heavy)
{
    MorvantisSynthAudioProcessor processor;
    if (heavy)
        worstCase (processor);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto midi = heldChord (numVoices);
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
    reportPerSecondOfAudio (state);
}

/** No notes, the reverb's tail long finished: what an idle instance on a track costs. */
void idle (benchmark::State& state)
{
    MorvantisSynthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto midi = heldChord (3);
    processor.processBlock (buffer, midi);
    midi.clear();
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    for (int block = 0; block < 60 * blocksPerSecond && ! processor.isIdle(); ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
    if (! processor.isIdle())
        state.SkipWithError ("the reverb never came to rest");

    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerSecond; ++block)
            processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    reportPerSecondOfAudio (state);
}

/** The engine alone (voices into a buffer, no reverb or output stage), ours against the
    reference, one second of audio each, alternating so both see the same machine. */
void engineAgainstReference (benchmark::State& state, int numVoices, bool heavy)
{
    MorvantisSynthAudioProcessor processor;
    if (heavy)
        worstCase (processor);
    auto& engine = processor.getEngine();
    morvantis::reference::ReferenceEngine reference (processor.getParameterReferences());
    engine.prepare (sampleRate, blockSize, 2);
    reference.prepare (sampleRate, blockSize, 2);

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto chord = heldChord (numVoices);
    engine.render (buffer, chord);
    reference.render (buffer, chord);
    const juce::MidiBuffer none;

    using Clock = std::chrono::steady_clock;
    Clock::duration ours {}, theirs {};
    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int block = 0; block < blocksPerSecond; ++block)
            engine.render (buffer, none);
        const auto middle = Clock::now();
        for (int block = 0; block < blocksPerSecond; ++block)
            reference.render (buffer, none);
        const auto end = Clock::now();
        ours += middle - start;
        theirs += end - middle;
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    const auto seconds = [] (Clock::duration d) { return std::chrono::duration<double> (d).count(); };
    const auto iterations = (double) state.iterations();
    state.counters["engine_pct"] = 100.0 * seconds (ours) / iterations;
    state.counters["reference_pct"] = 100.0 * seconds (theirs) / iterations;
    state.counters["speedup_x"] = seconds (theirs) / seconds (ours);
}

void oneVoiceDefaultPatch (benchmark::State& state) { renderHeldVoices (state, 1, false); }
void sixteenVoicesDefaultPatch (benchmark::State& state) { renderHeldVoices (state, 16, false); }
void sixteenVoicesWorstCase (benchmark::State& state) { renderHeldVoices (state, 16, true); }
void engineSixteenDefault (benchmark::State& state) { engineAgainstReference (state, 16, false); }
void engineSixteenWorstCase (benchmark::State& state) { engineAgainstReference (state, 16, true); }
void engineOneDefault (benchmark::State& state) { engineAgainstReference (state, 1, false); }
} // namespace

BENCHMARK (oneVoiceDefaultPatch)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sixteenVoicesDefaultPatch)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (sixteenVoicesWorstCase)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (idle)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (engineOneDefault)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (engineSixteenDefault)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (engineSixteenWorstCase)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
