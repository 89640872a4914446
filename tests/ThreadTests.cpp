// The processor from several threads at once, as hosts drive it: an audio thread
// rendering with random MIDI and automation, beside threads that change programs, save
// and restore state and read parameters. Built with ThreadSanitizer too (./test.sh).

#include "EditorInHostWindow.h"
#include "TestHelpers.h"

#include "core/Tuning.h"

#include "editor/PluginEditor.h"
#include "presets/PresetBank.h"

#include <atomic>
#include <random>
#include <set>
#include <thread>

namespace morvantis::test
{
namespace
{
/** Records every value each parameter is given, from whichever thread gives it, and
    runs afterEachChange there, right after the change. */
struct ChangeRecorder : juce::AudioProcessorParameter::Listener
{
    // Sizes `seen` to the parameter count so the index passed to parameterValueChanged addresses
    // its own list directly, then listens to every parameter of the processor.
    ChangeRecorder (MorvantisSynthAudioProcessor& p, std::function<void()> afterEach)
        : processor (p), seen ((size_t) p.getParameters().size()), afterEachChange (std::move (afterEach))
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // The processor outlives the recorder, so each parameter must drop this listener before the
    // recorder is destroyed; otherwise a later change would call into a dead object.
    ~ChangeRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Runs on the thread that changed the value. The value is stored before afterEachChange runs,
    // so the callback can rely on it already being recorded.
    void parameterValueChanged (int index, float value) override
    {
        seen[(size_t) index].push_back (value);
        afterEachChange();
    }
    void parameterGestureChanged (int, bool) override {}

    MorvantisSynthAudioProcessor& processor;
    // One list per parameter, in parameter order; a parameter told of two changes holds two
    // entries.
    std::vector<std::vector<float>> seen; // normalised
    std::function<void()> afterEachChange;
};

/** Spins until the counter passes target, for at most 10 s; whether it did. */
bool waitUntilPast (const std::atomic<int>& counter, int target)
{
    // The deadline turns a stalled other thread into a failed check instead of a test that never
    // ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // Strictly past the target. For example, target 0 returns once the counter reaches 1, and
    // passing the counter's current value waits for exactly one more increment.
    while (counter.load() <= target)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

// For each pair, the audio thread renders and reads every parameter while the program changes.
// Every value it reads must be either the old or the new one, and each parameter must be reported
// to listeners once.
TEST (Threads, AProgramChangeMovesEachParameterOnceFromItsOldToItsNewValue)
{
    MorvantisSynthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 128);
    processor.prepareToPlay (48000.0, 128);

    // Program 4 is both a target and a later source, so one change starts from the result of
    // another.
    for (auto [from, to] : { std::pair { 23, 11 }, std::pair { 113, 4 }, std::pair { 4, 40 } })
    {
        SCOPED_TRACE (juce::String (from) + " -> " + juce::String (to));
        processor.setCurrentProgram (from);
        const auto before = rawValues (processor);

        // The expected values come from a fresh processor that no thread touches.
        MorvantisSynthAudioProcessor reference;
        reference.setCurrentProgram (to);
        const auto after = rawValues (reference);

        // Beside the change, the audio thread keeps reading the parameters as it renders.
        std::atomic<bool> changing { true };
        // `strays` counts parameter readings that match neither the old nor the new program;
        // `looks` counts finished render-and-read rounds.
        std::atomic<int> strays { 0 }, looks { 0 };
        std::thread audioThread ([&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            // The note is in the first block only, because the buffer is cleared after every
            // block.
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            // A do-while runs at least one round, so `looks` passes 0 even if the change were over
            // before the loop checked the flag.
            do
            {
                processor.processBlock (buffer, midi);
                midi.clear();
                const auto now = rawValues (processor);
                for (size_t i = 0; i < now.size(); ++i)
                    if (now[i] != before[i] && now[i] != after[i])
                        ++strays;
                ++looks;
            } while (changing);
        });

        {
            // The audio thread renders before the change starts, and looks again after each
            // parameter moves: every step of the change is seen from the audio thread.
            ASSERT_TRUE (waitUntilPast (looks, 0));
            // Counts the changes after which the audio thread finished a whole further round
            // within the 10 s wait.
            int handshakes = 0;
            ChangeRecorder recorder (processor, [&]
            {
                // Holds the changing thread inside this parameter's notification until the audio
                // thread completes one more round. If `looks` is 5 it waits for 6, so each
                // intermediate state gets rendered and read.
                handshakes += waitUntilPast (looks, looks.load()) ? 1 : 0;
            });
            // Each parameter this change moves calls the recorder on this thread, so the change
            // advances one audio round at a time.
            processor.setCurrentProgram (to);
            changing = false;
            // Joined inside the scope, so the recorder stops listening only after the audio thread
            // has stopped.
            audioThread.join();

            // Told to the host exactly once per parameter, with its new value.
            for (size_t i = 0; i < recorder.seen.size(); ++i)
            {
                const auto* parameter = processor.getParameters()[(int) i];
                ASSERT_EQ (recorder.seen[i].size(), 1u) << parameterIds[i];
                // The single reported value must be the parameter's final value.
                EXPECT_NEAR (recorder.seen[i][0], parameter->getValue(), 1.0e-6f) << parameterIds[i];
            }
            // One handshake per parameter means no notification timed out waiting for the audio
            // thread.
            EXPECT_EQ (handshakes, (int) recorder.seen.size()) << "the audio thread did not look after every change";
        }

        EXPECT_EQ (strays.load(), 0) << "over " << looks.load() << " looks";
        EXPECT_EQ (rawValues (processor), after);
        EXPECT_EQ (processor.getCurrentProgram(), to);
    }
}

// Four threads share one processor. The audio thread plays random MIDI while others change
// programs, save and restore state, and read values, with the message thread pumped. The
// parameters must end as one complete state.
TEST (Threads, RenderingBesideProgramChangesStateRestoresAndReaders)
{
    MorvantisSynthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    // Every state the threads below can bring about: a program, or the block they restore.
    constexpr int programStep = 37;
    // Every complete parameter set the processor may legitimately end with.
    std::vector<std::vector<float>> involved;
    // Uses the same start (0) and step (37, modulo the bank size) as the programs thread below,
    // e.g. 0, 37, 74, …. The `k` counter stops after one bank's worth of entries, which covers the
    // whole cycle of that sequence.
    for (int program = 0, k = 0; k < PresetBank::size(); program = (program + programStep) % PresetBank::size(), ++k)
    {
        MorvantisSynthAudioProcessor reference;
        reference.setCurrentProgram (program);
        involved.push_back (rawValues (reference));
    }
    juce::MemoryBlock savedState;
    {
        MorvantisSynthAudioProcessor reference;
        reference.setCurrentProgram (7);
        reference.getParameters()[24]->setValueNotifyingHost (0.123f); // not a program any more
        reference.getStateInformation (savedState);
        involved.push_back (rawValues (reference));
    }
    // Starts from the saved state, so the states thread's first save can already be a non-program
    // state.
    processor.restoreState (savedState.getData(), (int) savedState.getSize());

    std::atomic<bool> rendering { true };
    std::atomic<int> badBlocks { 0 }, blocksRendered { 0 }, programChanges { 0 }, restores { 0 };
    constexpr int blocks = 1500; // 8 s of audio

    std::thread audioThread ([&]
    {
        // A fixed seed gives the same MIDI sequence on every run.
        std::mt19937 random (99);
        std::uniform_int_distribution<int> note (30, 90), what (0, 9);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);

        for (int block = 0; block < blocks; ++block)
        {
            midi.clear();
            // Of the ten outcomes, three add a note-on, two a note-off, one a pitch-wheel move,
            // and four leave the block empty.
            switch (what (random))
            {
                case 0: case 1: case 2: midi.addEvent (juce::MidiMessage::noteOn (1, note (random), (juce::uint8) 100), 17); break;
                case 3: case 4: midi.addEvent (juce::MidiMessage::noteOff (1, note (random)), 100); break;
                // Scales the uniform value onto the wheel's 14-bit range, 0 to 16383.
                case 6: midi.addEvent (juce::MidiMessage::pitchWheel (1, (int) (value (random) * 16383)), 3); break;
                default: break;
            }
            processor.processBlock (buffer, midi);
            // A block is bad if the level before the clipper or any sample is not finite, or if
            // any sample exceeds full scale.
            if (! processor.getLastLevelBeforeClipper().finite || ! allFinite (buffer) || peakAbs (buffer) > 1.0f)
                ++badBlocks;
            ++blocksRendered;
        }
        // This flag ends the programs, states and readers loops, and it is also the condition the
        // message pump waits for.
        rendering = false;
    });

    // What hosts and the editor do meanwhile, each on a thread of its own, from the moment
    // the audio thread renders.
    std::thread programs ([&]
    {
        // Waits for the first rendered block, so every change overlaps rendering.
        waitUntilPast (blocksRendered, 0);
        for (int program = 0; rendering; program = (program + programStep) % PresetBank::size())
        {
            processor.setCurrentProgram (program);
            // Changes finished after rendering has stopped are not counted, so the overlap check
            // below sees only concurrent ones.
            programChanges += rendering ? 1 : 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });
    std::thread states ([&]
    {
        waitUntilPast (blocksRendered, 0);
        while (rendering)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            // Restores the saved block, then the snapshot taken just before. Unless a program
            // change falls in between, the processor ends this round holding what it held at its
            // start.
            processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
            processor.setStateInformation (block.getData(), (int) block.getSize());
            restores += rendering ? 1 : 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });
    // Stores each total so the reads have an observable result, which must be finite at the end.
    std::atomic<double> sum { 0.0 };
    std::thread readers ([&]
    {
        while (rendering)
        {
            double total = processor.getCurrentProgram() + processor.getTailLengthSeconds();
            for (auto* parameter : processor.getParameters())
                total += parameter->getValue();
            sum = total;
            std::this_thread::yield();
        }
    });

    // The message thread keeps running too (the state object's timer, the wrappers).
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! rendering.load(); }, 600000));
    // The audio thread is joined first; its ending clears `rendering`, which lets the other three
    // loops finish.
    audioThread.join();
    programs.join();
    states.join();
    readers.join();

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_TRUE (std::isfinite (sum.load()));
    EXPECT_GT (programChanges.load(), 10) << "the program changes did not overlap the rendering";
    EXPECT_GT (restores.load(), 10) << "the state restores did not overlap the rendering";

    // Program changes and restores never interleave: what is left is one of them, whole.
    const auto final = rawValues (processor);
    // The final values must equal one entry exactly; a mix of two entries matches none.
    EXPECT_TRUE (std::find (involved.begin(), involved.end(), final) != involved.end())
        << "the parameters are a mix of a program and a restored state";
}

// Controller mappings and tunings change while the audio thread plays mapped controllers and
// notes in them: from the editor's side, from host state restores, and through the message
// thread's hand-back of controller moves. Each reaches the audio thread whole.
TEST (Threads, MidiMappingsAndTuningsChangeBesideRendering)
{
    // The audio thread sends controllers 74, 71 and 7, the numbers these maps use, on random
    // channels 1 to 3.
    MorvantisSynthAudioProcessor processor (false);
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    MidiMap cutoffOnly, several;
    cutoffOnly.mappings = { { 74, 0, "filterCutoff" } };
    several.mappings = { { 74, 1, "filterCutoff", 0.2f, 0.7f }, { 71, 0, "filterResonance" }, { 7, 2, "masterLevel", 0.5f, 0.9f } };
    const auto bytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    // A 19-step equal scale: a description line, the count, then 18 steps in cents; the 2/1 period
    // is appended when the scale is made.
    juce::String nineteenSteps ("19 equal\n19\n");
    for (int step = 1; step < 19; ++step)
        nineteenSteps << juce::String (1200.0 * step / 19.0, 6) << "\n";
    juce::String error;
    const auto nineteen = Tuning::make ("19.scl", bytes (nineteenSteps + "2/1\n"), {}, {}, error);
    ASSERT_TRUE (nineteen) << error;
    // The map has two entries with x as the second, so under it alternate keys play nothing.
    const auto holes = Tuning::make ("fifths.scl", bytes ("fifths\n2\n700.0\n2/1\n"), "x.kbm", bytes ("2\n0\n127\n60\n60\n261.6\n2\n0\nx\n"), error);
    ASSERT_TRUE (holes) << error;

    // A state that carries both the larger map and the 19-step tuning, which the host thread
    // restores again and again.
    juce::MemoryBlock tunedAndMapped;
    {
        MorvantisSynthAudioProcessor reference (false);
        reference.getMidiLearn().setMap (several);
        reference.setTuning (nineteen);
        reference.getStateInformation (tunedAndMapped);
    }

    std::atomic<bool> rendering { true };
    std::atomic<int> badBlocks { 0 }, blocksRendered { 0 }, changes { 0 };
    std::thread audioThread ([&]
    {
        std::mt19937 random (5);
        std::uniform_int_distribution<int> note (40, 80), value (0, 127), channel (1, 3);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        for (int block = 0; block < 1500; ++block)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, note (random), (juce::uint8) 100), 5);
            midi.addEvent (juce::MidiMessage::noteOff (1, note (random)), 200);
            for (const auto cc : { 74, 71, 7 })
                midi.addEvent (juce::MidiMessage::controllerEvent (channel (random), cc, value (random)), value (random));
            processor.processBlock (buffer, midi);
            if (! processor.getLastLevelBeforeClipper().finite || ! allFinite (buffer) || peakAbs (buffer) > 1.0f)
                ++badBlocks;
            ++blocksRendered;
        }
        rendering = false;
    });
    std::thread editorSide ([&]
    {
        waitUntilPast (blocksRendered, 0);
        for (int i = 0; rendering; ++i)
        {
            // Cycles the maps with period 2 and the tunings with period 3 (none, nineteen, holes),
            // so combinations keep changing.
            processor.getMidiLearn().setMap (i % 2 == 0 ? cutoffOnly : several);
            processor.setTuning (i % 3 == 0 ? std::optional<Tuning>() : (i % 3 == 1 ? nineteen : holes));
            if (i % 5 == 0)
                processor.getMidiLearn().startLearning ("glide");
            changes += rendering ? 1 : 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    std::thread hostSide ([&]
    {
        waitUntilPast (blocksRendered, 0);
        while (rendering)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            // Swaps in the tuned-and-mapped state, then puts back the snapshot, as a host undo
            // would.
            processor.setStateInformation (tunedAndMapped.getData(), (int) tunedAndMapped.getSize());
            processor.setStateInformation (block.getData(), (int) block.getSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    // The message thread hands controller moves to the host meanwhile (MidiLearn's timer).
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! rendering.load(); }, 600000));
    audioThread.join();
    editorSide.join();
    hostSide.join();

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_GT (changes.load(), 10) << "the changes did not overlap the rendering";
    // After all the swaps, no two mappings in the final map may conflict with each other.
    const auto map = processor.getMidiLearn().getMap();
    for (size_t a = 0; a < map.mappings.size(); ++a)
        for (size_t b = a + 1; b < map.mappings.size(); ++b)
            EXPECT_FALSE (MidiMap::conflict (map.mappings[a], map.mappings[b]));
    const auto tuning = processor.getTuning();
    // The final tuning must be standard or one of the two built here; the restored state also
    // carries the 19-step scale, named "19.scl".
    EXPECT_TRUE (tuning == nullptr || tuning->scaleName == "19.scl" || tuning->scaleName == "fifths.scl");
}

// A host thread restores a state while another changes the program: the two never mix.
// Here the restore is started from inside the program change, after its first parameter.
TEST (Threads, AStateRestoredDuringAProgramChangeIsAppliedWhole)
{
    // The restore begins during the change from program 23 to 11, and the saved state (program 90
    // with parameter 24 moved) must win completely.
    MorvantisSynthAudioProcessor processor;
    processor.setCurrentProgram (23);

    juce::MemoryBlock saved;
    std::vector<float> savedValues;
    {
        MorvantisSynthAudioProcessor other;
        other.setCurrentProgram (90);
        other.getParameters()[24]->setValueNotifyingHost (0.3f);
        other.getStateInformation (saved);
        savedValues = rawValues (other);
    }

    // On the first parameter change made by the changing thread, starts a thread that restores
    // `block`, then keeps the change waiting for up to 300 ms.
    struct RestoreOnFirstChange : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            // Ignores changes made by the restorer's own thread, and every change after the first,
            // because by then `restorer` is joinable.
            if (std::this_thread::get_id() != changer || restorer.joinable())
                return;
            // `restored` becomes true only once setStateInformation has returned.
            restorer = std::thread ([this] { processor->setStateInformation (block->getData(), (int) block->getSize()); restored = true; });
            // A restore that could run now would be done well within this; one that waits
            // for the program change to end is not.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
            while (! restored && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        void parameterGestureChanged (int, bool) override {}

        MorvantisSynthAudioProcessor* processor = nullptr;
        const juce::MemoryBlock* block = nullptr;
        // Set when the listener is built on the test thread, which is the thread that later calls
        // setCurrentProgram.
        std::thread::id changer = std::this_thread::get_id();
        std::thread restorer;
        std::atomic<bool> restored { false };
    } listener;
    listener.processor = &processor;
    listener.block = &saved;

    for (auto* parameter : processor.getParameters())
        parameter->addListener (&listener);
    processor.setCurrentProgram (11);
    // Fails if no parameter changed during the program change, since then no restore was started.
    ASSERT_TRUE (listener.restorer.joinable());
    // Joined before the listeners are removed and before `listener` goes out of scope, because the
    // thread uses its pointers.
    listener.restorer.join();
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&listener);

    // Every value must come from the saved state. A single value left over from program 11 means
    // the two operations interleaved.
    EXPECT_EQ (rawValues (processor), savedValues) << "the restored state and the program were mixed";
}

// The audio thread renders and automates one parameter per block while, twice, an editor opens in
// a host window, resizes, changes preset and closes.
TEST (Threads, TheEditorOpensResizesAndClosesBesideRenderingAndAutomation)
{
    MorvantisSynthAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> rendering { true };
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto& parameters = processor.getParameters();
        for (int block = 0; rendering; ++block)
        {
            midi.clear();
            // A note every 40 blocks, on keys 48 to 71.
            if (block % 40 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, (juce::uint8) 90), 0);
            // Walks through every parameter in turn with values 0 to 1 in steps of 0.01. For
            // example, block 150 sets index 150 modulo the parameter count to 0.49.
            parameters[block % parameters.size()]->setValueNotifyingHost ((float) (block % 101) / 100.0f);
            processor.processBlock (buffer, midi);
            // The pause keeps automation going without the audio thread flooding the message
            // thread.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // Each round builds a new host window and editor and destroys them when the round ends, while
    // rendering continues.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EditorInHostWindow host (processor);
        auto& cosmic = host.editor();
        auto* editor = &cosmic;
        // Without OpenGL there are no frames to wait for; with it, more than two frames count as
        // drawn.
        const auto drawn = [&] { return ! cosmic.getCore().isUsingOpenGL() || cosmic.getCore().getFramesDrawn() > 2; };
        EXPECT_TRUE (pumpMessagesUntil (drawn, 60000));

        for (auto size : { juce::Point<int> (760, 520), juce::Point<int> (1680, 1080), juce::Point<int> (1000, 700) })
        {
            editor->setSize (size.x, size.y);
            const auto frames = cosmic.getCore().getFramesDrawn();
            // After each resize, waits for at least two more frames; a timeout here is not treated
            // as a failure.
            pumpMessagesUntil ([&] { return ! cosmic.getCore().isUsingOpenGL() || cosmic.getCore().getFramesDrawn() > frames + 1; }, 60000);
        }

        // Picks a different preset in each round and delivers the change synchronously on this
        // thread, then resyncs the editor with the processor.
        cosmic.getPresetBox().setSelectedId (10 + round, juce::sendNotificationSync);
        cosmic.refreshFromProcessor();
    }

    // Rendering stops only after both editors are gone, so every open and close happened beside
    // running audio.
    rendering = false;
    audioThread.join();
}

} // namespace morvantis::test
