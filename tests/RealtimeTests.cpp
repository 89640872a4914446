/*
 * Feeds the synth's processor long runs of random MIDI, device MIDI floods, parameter automation
 * and MIDI-map changes, and checks what its audio callback must never do. A scoped counter wraps
 * only the audio-thread work of each block: device MIDI intake and processBlock. Message-thread
 * work such as filling buffers, automating parameters and changing maps happens before the counter
 * opens. The first test proves the counter sees every allocation route, so a zero count elsewhere
 * means something. The last test checks that output stays finite and within ±1 under random input,
 * and that all voices end once notes and pedals are released.
 */
#include "AllocationCounter.h"
#include "TestHelpers.h"

#include <cstdlib>
#include <functional>
#include <random>

namespace morvantis::test
{
namespace
{
// Built once, on the first call, from parameterIds so that it can be indexed by a random position.
// Every test calls it before any counter opens, so its one allocation is never counted.
const std::vector<const char*>& automatedIds()
{
    static const std::vector<const char*> ids (parameterIds.begin(), parameterIds.end());
    return ids;
}

/** A random stream of everything a host might send on one channel or another. */
void addRandomMidi (juce::MidiBuffer& midi, std::mt19937& random, int blockSize)
{
    // Positions are drawn up to blockSize + 10 and clamped to blockSize further down. About 11 in
    // blockSize + 11 events therefore land exactly at the block's end, an edge the processor must
    // handle.
    std::uniform_int_distribution<int> count (0, 6), kind (0, 9), channel (1, 16), note (0, 127),
        value (0, 127), position (0, blockSize + 10), wheel (0, 16383);

    // Draws 0 to 6 events, so some blocks get an empty buffer.
    for (int i = count (random); --i >= 0;)
    {
        // Only channels 1 to 3 are used here. Case 7 still uses the full 1 to 16 range.
        const auto c = channel (random) % 3 + 1; // mostly a few channels, so notes meet their offs
        juce::MidiMessage message;
        // Of the ten kinds, three give note-ons and two give note-offs. The rest are one each:
        // sustain pedal (CC 64), pitch wheel, an arbitrary controller, channel pressure and
        // all-notes-off.
        switch (kind (random))
        {
            // The velocity can be drawn as 0, which MIDI treats as a note-off.
            case 0: case 1: case 2: message = juce::MidiMessage::noteOn (c, note (random), (juce::uint8) value (random)); break;
            case 3: case 4: message = juce::MidiMessage::noteOff (c, note (random), (juce::uint8) value (random)); break;
            case 5: message = juce::MidiMessage::controllerEvent (c, 64, value (random)); break;
            case 6: message = juce::MidiMessage::pitchWheel (c, wheel (random)); break;
            // Controller number and value are both random, so this can also hit CC 64 or any
            // mapped controller, on any channel.
            case 7: message = juce::MidiMessage::controllerEvent (channel (random), value (random), value (random)); break;
            case 8: message = juce::MidiMessage::channelPressureChange (c, value (random)); break;
            default: message = juce::MidiMessage::allNotesOff (c); break;
        }
        midi.addEvent (message, std::min (position (random), blockSize));
    }
}

// Moves three parameters, picked with replacement, through the same call a host's automation would
// use. Values are normalised to 0 to 1.
void automateRandomly (MorvantisSynthAudioProcessor& processor, std::mt19937& random)
{
    // The upper bound is size() - 1, so this expects at least one automated id.
    std::uniform_int_distribution<size_t> which (0, automatedIds().size() - 1);
    std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
    std::bernoulli_distribution extreme (0.3);

    for (int i = 0; i < 3; ++i)
    {
        auto* parameter = processor.getValueTreeState().getParameter (automatedIds()[which (random)]);
        // Three times in ten, the value is pinned to exactly 0 or 1, so the extremes of each range
        // get exercised.
        const auto value = extreme (random) ? (normalised (random) < 0.5f ? 0.0f : 1.0f) : normalised (random);
        parameter->setValueNotifyingHost (value);
    }
}
} // namespace

TEST (RealTime, TheAllocationCounterCountsEveryKindOfAllocation)
{
    // A counter that counts nothing would prove nothing below; this is its own check,
    // in whichever build (plain or sanitized) the suite runs.
    const auto keep = [] (void* pointer) { asm volatile ("" : : "g" (pointer) : "memory"); };
    // The 64-byte alignment sends `new Wide()` through the aligned form of operator new, a
    // separate route from plain new.
    struct alignas (64) Wide { float lanes[16]; };

    // Each entry allocates by one route. `keep` hands the pointer to an empty asm statement with a
    // memory clobber, so the compiler cannot drop the allocation and free as dead code.
    const std::vector<std::pair<const char*, std::function<void()>>> allocations {
        { "new", [&] { auto* p = new int (1); keep (p); delete p; } },
        { "new[]", [&] { auto* p = new float[64]; keep (p); delete[] p; } },
        { "aligned new", [&] { auto* p = new Wide(); keep (p); delete p; } },
        { "malloc", [&] { auto* p = std::malloc (32); keep (p); std::free (p); } },
        { "calloc", [&] { auto* p = std::calloc (4, 8); keep (p); std::free (p); } },
        { "realloc", [&] { auto* p = std::realloc (nullptr, 48); keep (p); std::free (p); } },
        { "aligned_alloc", [&] { auto* p = std::aligned_alloc (64, 128); keep (p); std::free (p); } },
        { "a growing vector", [&] { std::vector<int> v; v.push_back (1); keep (v.data()); } },
    };

    for (const auto& [name, allocate] : allocations)
    {
        SCOPED_TRACE (name);
        // A fresh counter per route, so one route's count cannot cover for another.
        ScopedAllocationCounter counter;
        allocate();
        EXPECT_GE (counter.count(), 1u);
    }

    // A counter with nothing in its scope must read zero, so it counts only its own scope.
    ScopedAllocationCounter quiet;
    EXPECT_EQ (quiet.count(), 0u);
}

TEST (RealTime, ProcessBlockNeverAllocates)
{
    ProcessorHarness harness (48000.0, 512);
    auto& processor = harness.processor;
    // A fixed seed makes every run replay the same MIDI and automation.
    std::mt19937 random (1234);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi, deviceEvents;
    // Reserves each buffer's storage up front, so filling them does not grow them block by block.
    midi.ensureSize (4096);
    deviceEvents.ensureSize (4096);

    // Half the time the audio device brings MIDI of its own (as the Standalone app's JACK port
    // does), now and then far more than there is room for; it is read in the same callback.
    DeviceMidi deviceMidi;
    processor.setDeviceMidi (&deviceMidi);

    size_t allocations = 0;
    for (int block = 0; block < 2000; ++block)
    {
        midi.clear();
        addRandomMidi (midi, random, 512);
        deviceEvents.clear();
        // Device MIDI comes on even blocks only. Positions are clamped to 511 here, so they stay
        // inside a 512-sample block.
        if (block % 2 == 0)
            addRandomMidi (deviceEvents, random, 511);
        // Automation runs before the counter opens, so the host-notification path is not counted.
        if (block % 50 == 0)
            automateRandomly (processor, random);

        // The counter covers everything the audio callback does: starting the device block, taking
        // in its events and processing.
        ScopedAllocationCounter counter;
        deviceMidi.beginBlock();
        for (const auto event : deviceEvents)
            deviceMidi.add (event.data, event.numBytes, event.samplePosition);
        // On blocks 1, 101, 201 and so on, 20000 note-ons go in, with notes flood % 128 and
        // positions flood % 512. This is enough to overflow the device buffer, which the
        // dropped-count check at the end confirms.
        for (int flood = block % 100 == 1 ? 20000 : 0; --flood >= 0;)
            deviceMidi.add (juce::MidiMessage::noteOn (1, flood % 128, 0.5f).getRawData(), 3, flood % 512);
        processor.processBlock (buffer, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (deviceMidi.getNumDropped(), 0) << "the flood never filled the device's MIDI";
}

// Hardware controllers on parameters: mapped controllers on every channel, learning, and maps
// changed from the message thread while the audio runs; none of it allocates on the audio thread.
TEST (RealTime, ProcessBlockNeverAllocatesWithMidiMappingsInUse)
{
    // A smaller block of 256 gives more callbacks, so more map changes meet running audio.
    ProcessorHarness harness (48000.0, 256);
    auto& processor = harness.processor;
    auto& learn = processor.getMidiLearn();
    std::mt19937 random (99);
    std::uniform_int_distribution<int> value (0, 127), position (0, 255), channel (1, 16);

    MidiMap map;
    const auto& ids = automatedIds();
    // Builds one mapping per learnable controller from CC 1 upward until every automated id has
    // one, the i-th mapping going to the i-th id. Every third CC gets channel 0 and the rest 1 +
    // cc % 16; for example, CC 5 gets channel 6. Odd CCs map over the inverted range 0.8 to 0.1.
    for (int cc = 1; cc < 120 && map.mappings.size() < ids.size(); ++cc)
        if (MidiMap::isLearnable (cc))
        {
            MidiMap::Mapping mapping;
            mapping.cc = cc;
            mapping.channel = cc % 3 == 0 ? 0 : 1 + cc % 16;
            mapping.parameterId = ids[map.mappings.size()];
            mapping.min = cc % 2 == 0 ? 0.0f : 0.8f;
            mapping.max = cc % 2 == 0 ? 1.0f : 0.1f;
            map.mappings.push_back (mapping);
        }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    size_t allocations = 0;
    int moved = 0;
    for (int block = 0; block < 3000; ++block)
    {
        // The message thread's side, between blocks (a real one runs beside them).
        if (block % 40 == 0)
            learn.setMap (map);
        if (block % 40 == 20)
            learn.startLearning (ids[(size_t) block % ids.size()]);
        if (block % 7 == 0)
            learn.handleAudioThreadNews();

        midi.clear();
        addRandomMidi (midi, random, 256);
        // A note on channel 1 or 2 each block keeps voices sounding while the parameters move.
        midi.addEvent (juce::MidiMessage::noteOn (1 + block % 2, 36 + block % 48, (juce::uint8) 90), position (random));
        for (int i = 0; i < 8; ++i)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel (random), 1 + (block * 8 + i) % 119, value (random)), position (random));

        // Taken before the counter opens. The comparison after processing runs after the count has
        // been read, so rawValues itself is never counted.
        const auto before = rawValues (processor);
        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        allocations += counter.count();
        moved += rawValues (processor) != before ? 1 : 0;
        // ASSERT stops the test at the first block whose output is not finite.
        ASSERT_TRUE (allFinite (buffer));
    }

    EXPECT_EQ (allocations, 0u);
    // More than 500 of the 3000 blocks must have changed a parameter, which shows the mappings
    // were actually reached.
    EXPECT_GT (moved, 500) << "the mappings were in use";
    EXPECT_GT (learn.getMap().mappings.size(), 0u);
}

TEST (RealTime, RandomMidiAndAutomationStayFiniteBoundedAndEndSilent)
{
    // A block size of 1 is the smallest possible, and 67 does not divide any usual buffer size.
    for (int blockSize : { 1, 67, 512 })
    {
        SCOPED_TRACE (blockSize);
        ProcessorHarness harness (48000.0, blockSize);
        auto& processor = harness.processor;
        std::mt19937 random ((unsigned) blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        // A block size of 1 runs for only 5 s (240000 blocks). The others run for 60 s: 42985
        // blocks at 67 and 5625 at 512.
        const int seconds = blockSize == 1 ? 5 : 60;
        const int numBlocks = seconds * 48000 / blockSize;
        // Automation comes roughly every 4800 samples: every 71 blocks at 67 (4757 samples), every
        // 9 blocks at 512 (4608) and every 4800 blocks at 1.
        const int automationEvery = std::max (1, 4800 / blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            midi.clear();
            // Keeps the MIDI rate near one batch per 256 samples. The chance is 1 in 256 blocks at
            // size 1, 1 in 3 at 67 (256 / 67 = 3) and every block at 512.
            if (random() % (unsigned) std::max (1, 256 / blockSize) == 0)
                addRandomMidi (midi, random, blockSize);
            if (block % automationEvery == 0)
                automateRandomly (processor, random);

            processor.processBlock (buffer, midi);
            ASSERT_TRUE (processor.getLastLevelBeforeClipper().finite) << "block " << block;
            ASSERT_TRUE (allFinite (buffer)) << "block " << block;
            ASSERT_LE (peakAbs (buffer), 1.0f) << "block " << block;
        }

        // No block in the whole run may have been muted by the processor's fault handling.
        EXPECT_EQ (processor.getNumBlocksSilencedByFaults(), 0);

        // All notes off everywhere, pedals up, then the longest release: nothing may hang on.
        midi.clear();
        // On every channel, the sustain pedal goes up before all-notes-off, both at sample 0, so
        // no held note survives the pedal.
        for (int channel = 1; channel <= 16; ++channel)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
        }
        processor.processBlock (buffer, midi);
        midi.clear();

        // A release keeps the speed it started with, so allow the longest release there is.
        const auto releaseBlocks = (int) std::ceil ((20.0f + 0.1f) * 48000.0f / (float) blockSize);
        for (int block = 0; block < releaseBlocks; ++block)
            processor.processBlock (buffer, midi);

        EXPECT_EQ (processor.getEngine().getNumActiveVoices(), 0);
        // Checks the whole of the final block against a threshold of 1e-4.
        EXPECT_TRUE (isSilent (buffer, 0, blockSize, 1.0e-4f));
    }
}

} // namespace morvantis::test
