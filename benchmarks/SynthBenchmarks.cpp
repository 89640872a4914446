// CPU cost of the instrument per second of 48 kHz stereo audio in 512-sample blocks.
//   core_pct:    percent of one core the instrument needs to keep up in real time
//   ms_per_s:    milliseconds of CPU per second of audio
// Every case runs on each vector path the processor has (/baseline, /avx2), and compares in
// the same run with a yardstick measured alongside it, alternating, so both see the same
// machine:
//   - the engine against the plain per-sample reference engine (speedup_x);
//   - a control moving against the same notes with it held (moving_over_held_x);
//   - the built LV2 plug-in, run by a small lilv host as Linux hosts run it (one voice, idle).

#include "Lv2TestHost.h"

#include "core/PluginProcessor.h"
#include "reference/ReferenceEngine.h"
#include "synth/SoundKernels.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <time.h>

namespace
{
using morvantis::MorvantisSynthAudioProcessor;
using morvantis::VectorPath;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerSecond = (int) (sampleRate / blockSize);

/** CPU time of the calling thread alone, in seconds. */
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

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

/** Runs the benchmark on the path it names, and reports which one it ran. */
bool usePath (benchmark::State& state, VectorPath path)
{
    if (! morvantis::setVectorPath (path))
    {
        state.SkipWithError ("this processor does not have this vector path");
        return false;
    }
    return true;
}

void reportPerSecondOfAudio (benchmark::State& state, double cpuSecondsPerAudioSecond)
{
    state.counters["ms_per_s"] = 1000.0 * cpuSecondsPerAudioSecond;
    state.counters["core_pct"] = 100.0 * cpuSecondsPerAudioSecond;
}

void renderHeldVoices (benchmark::State& state, VectorPath path, int numVoices, bool heavy)
{
    if (! usePath (state, path))
        return;
    MorvantisSynthAudioProcessor processor;
    if (heavy)
        worstCase (processor);

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto midi = heldChord (numVoices);
    processor.processBlock (buffer, midi);
    midi.clear();

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = threadSeconds();
        for (int block = 0; block < blocksPerSecond; ++block)
            processor.processBlock (buffer, midi);
        seconds += threadSeconds() - start;
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    if (processor.getEngine().getNumActiveVoices() != numVoices)
        state.SkipWithError ("voices ended while held");
    reportPerSecondOfAudio (state, seconds / (double) state.iterations());
}

/** No notes, the reverb's tail long finished: what an idle instance on a track costs. */
void idle (benchmark::State& state, VectorPath path)
{
    if (! usePath (state, path))
        return;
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

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = threadSeconds();
        for (int block = 0; block < blocksPerSecond; ++block)
            processor.processBlock (buffer, midi);
        seconds += threadSeconds() - start;
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    reportPerSecondOfAudio (state, seconds / (double) state.iterations());
}

/** The engine alone (voices into a buffer, no reverb or output stage), ours against the
    reference, one second of audio each, alternating so both see the same machine. */
void engineAgainstReference (benchmark::State& state, VectorPath path, int numVoices, bool heavy)
{
    if (! usePath (state, path))
        return;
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

    double ours = 0.0, theirs = 0.0;
    for (auto _ : state)
    {
        const auto start = threadSeconds();
        for (int block = 0; block < blocksPerSecond; ++block)
            engine.render (buffer, none);
        const auto middle = threadSeconds();
        for (int block = 0; block < blocksPerSecond; ++block)
            reference.render (buffer, none);
        const auto end = threadSeconds();
        ours += middle - start;
        theirs += end - middle;
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }

    const auto iterations = (double) state.iterations();
    state.counters["engine_ms_per_s"] = 1000.0 * ours / iterations;
    state.counters["reference_ms_per_s"] = 1000.0 * theirs / iterations;
    state.counters["speedup_x"] = theirs / ours;
}

/** A control a player moves, against the same second with it held. */
enum class Motion
{
    pitchWheel, // a bend message every 2 ms
    glide,      // glide on every note: a new note takes a sounding voice every 125 ms
    cutoff,     // the cutoff automated every block
    level       // oscillator 1's level automated every block
};

/** One second of 16 voices through the processor, with the control moving or held. */
struct MotionScene
{
    MotionScene (Motion m, int unison, bool moving) : motion (m), moves (moving)
    {
        setRaw (processor, "osc1Unison", (float) unison);
        setRaw (processor, "osc2Unison", (float) unison);
        if (motion == Motion::glide)
            setRaw (processor, "glide", moving ? 0.5f : 0.0f);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        auto chord = heldChord (16);
        processor.processBlock (buffer, chord);
    }

    void renderSecond()
    {
        auto* cutoff = processor.getValueTreeState().getParameter ("filterCutoff");
        auto* level = processor.getValueTreeState().getParameter ("osc1Level");
        for (int block = 0; block < blocksPerSecond; ++block, ++blocksDone)
        {
            midi.clear();
            switch (motion)
            {
                case Motion::pitchWheel:
                    for (int at = 0; at < blockSize; at += 96)
                        midi.addEvent (juce::MidiMessage::pitchWheel (1, moves ? 8192 + (int) (6000.0 * std::sin (0.01 * (blocksDone * blockSize + at))) : 8192), at);
                    break;
                case Motion::glide:
                    if (blocksDone % 12 == 0) // every 125 ms
                        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (blocksDone / 12) % 40, (juce::uint8) 100), 100);
                    break;
                case Motion::cutoff:
                    if (moves)
                        cutoff->setValueNotifyingHost (0.5f + 0.45f * std::sin (0.05f * (float) blocksDone));
                    break;
                case Motion::level:
                    if (moves)
                        level->setValueNotifyingHost (0.5f + 0.45f * std::sin (0.05f * (float) blocksDone));
                    break;
            }
            processor.processBlock (buffer, midi);
        }
    }

    MorvantisSynthAudioProcessor processor;
    Motion motion;
    bool moves;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int blocksDone = 0;
};

void movingAgainstHeld (benchmark::State& state, VectorPath path, Motion motion, int unison)
{
    if (! usePath (state, path))
        return;
    MotionScene held (motion, unison, false), moving (motion, unison, true);
    double heldSeconds = 0.0, movingSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = threadSeconds();
        held.renderSecond();
        const auto middle = threadSeconds();
        moving.renderSecond();
        const auto end = threadSeconds();
        heldSeconds += middle - start;
        movingSeconds += end - middle;
    }

    const auto iterations = (double) state.iterations();
    state.counters["held_ms_per_s"] = 1000.0 * heldSeconds / iterations;
    state.counters["moving_ms_per_s"] = 1000.0 * movingSeconds / iterations;
    state.counters["moving_over_held_x"] = movingSeconds / heldSeconds;
}

/** The built LV2 plug-in through lilv, run() called back to back at 48 kHz: one voice of the
    default patch held, or a fresh instance with no notes at all. Only run()'s own thread is
    counted: JUCE's LV2 message thread, which polls every millisecond, is not the plug-in's. */
void lv2Plugin (benchmark::State& state, bool oneVoice)
{
#ifndef MORVANTIS_LV2_PATH
    state.SkipWithError ("no LV2 plug-in is built here");
    juce::ignoreUnused (oneVoice);
    return;
#else
    Lv2TestHost host (MORVANTIS_LV2_PATH, MORVANTIS_LV2_URI, sampleRate, blockSize);
    if (! host.error().empty())
    {
        state.SkipWithError (host.error().c_str());
        return;
    }

    if (oneVoice)
    {
        Lv2TestHost::MidiEvent note;
        note.bytes[0] = 0x90;
        note.bytes[1] = 60;
        note.bytes[2] = 100;
        host.run (blockSize, { note });
    }

    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = threadSeconds();
        for (int block = 0; block < blocksPerSecond; ++block)
            host.run (blockSize);
        seconds += threadSeconds() - start;
        benchmark::DoNotOptimize (host.output (0)[0]);
    }
    reportPerSecondOfAudio (state, seconds / (double) state.iterations());
#endif
}

/** The stages after the voices, one second of stereo each: the reverb, the DC blocker, the output stage. */
void stage (benchmark::State& state, VectorPath path, int which)
{
    if (! usePath (state, path))
        return;
    morvantis::SpaceReverb reverb;
    reverb.setSampleRate (sampleRate);
    reverb.setParameters (MorvantisSynthAudioProcessor::reverbParametersFor (0.62f, 0.32f, 1.0f, 0.22f));
    morvantis::DcBlocker dc;
    dc.prepare (sampleRate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (3);
    const float gain = 0.25f;

    double seconds = 0.0;
    for (auto _ : state)
    {
        for (int block = 0; block < blocksPerSecond; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);
            const auto start = threadSeconds();
            if (which == 0)
                reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), blockSize);
            else if (which == 1)
                dc.process (buffer);
            else
                for (int channel = 0; channel < 2; ++channel)
                    for (int offset = 0; offset < blockSize; offset += morvantis::stretchLength)
                        morvantis::soundKernels().softClipWithGain (buffer.getWritePointer (channel) + offset, &gain, true, morvantis::stretchLength);
            seconds += threadSeconds() - start;
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
    }
    reportPerSecondOfAudio (state, seconds / (double) state.iterations());
}

std::string pathName (VectorPath path)
{
    return path == VectorPath::avx2 ? "avx2" : "baseline";
}

void registerAll()
{
    const auto add = [] (const std::string& name, std::function<void (benchmark::State&)> run)
    {
        benchmark::RegisterBenchmark (name.c_str(), [run] (benchmark::State& state) { run (state); })
            ->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (1.0);
    };

    for (auto path : { VectorPath::baseline, VectorPath::avx2 })
    {
        const auto p = "/" + pathName (path);
        add ("oneVoiceDefaultPatch" + p, [path] (auto& s) { renderHeldVoices (s, path, 1, false); });
        add ("sixteenVoicesDefaultPatch" + p, [path] (auto& s) { renderHeldVoices (s, path, 16, false); });
        add ("sixteenVoicesWorstCase" + p, [path] (auto& s) { renderHeldVoices (s, path, 16, true); });
        add ("idle" + p, [path] (auto& s) { idle (s, path); });
        add ("stageReverb" + p, [path] (auto& s) { stage (s, path, 0); });
        add ("stageDcBlocker" + p, [path] (auto& s) { stage (s, path, 1); });
        add ("stageOutput" + p, [path] (auto& s) { stage (s, path, 2); });
        add ("engineOneDefault" + p, [path] (auto& s) { engineAgainstReference (s, path, 1, false); });
        add ("engineSixteenDefault" + p, [path] (auto& s) { engineAgainstReference (s, path, 16, false); });
        add ("engineSixteenWorstCase" + p, [path] (auto& s) { engineAgainstReference (s, path, 16, true); });

        const std::pair<Motion, const char*> motions[] { { Motion::pitchWheel, "pitchWheel" }, { Motion::glide, "glide" },
                                                         { Motion::cutoff, "cutoff" }, { Motion::level, "level" } };
        for (const auto& [motion, name] : motions)
            for (int unison : { 1, 4 })
                add (std::string ("moving_") + name + "_unison" + std::to_string (unison) + p,
                     [path, motion = motion, unison] (auto& s) { movingAgainstHeld (s, path, motion, unison); });
    }

    add ("lv2OneVoiceDefaultPatch", [] (auto& s) { lv2Plugin (s, true); });
    add ("lv2Idle", [] (auto& s) { lv2Plugin (s, false); });
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
