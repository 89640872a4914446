// Hardware controllers on parameters: what they do to the sound, which ones may be learned,
// the map's rules and file, and how the mapping is kept with a project and between instances.

#include "TestHelpers.h"
#include "fuzz/MidiMapCheck.h"
#include "fuzz/SeedReplay.h"

#include "core/MidiLearn.h"
#include "core/MidiMap.h"
#include "presets/PresetFile.h"
#include "presets/StateSerializer.h"

#include <map>

namespace morvantis::test
{
namespace
{
// Builds one mapping. Channel 0 matches any channel, as the conflict checks and the "any channel"
// descriptions show, and the default 0 to 1 range is the full range.
MidiMap::Mapping mapping (int cc, int channel, const char* parameterId, float min = 0.0f, float max = 1.0f)
{
    MidiMap::Mapping m;
    m.cc = cc;
    m.channel = channel;
    m.parameterId = parameterId;
    m.min = min;
    m.max = max;
    return m;
}

MidiMap mapOf (std::initializer_list<MidiMap::Mapping> mappings)
{
    MidiMap map;
    map.mappings = mappings;
    return map;
}

/** Sends the controller through the audio thread, then lets the message thread catch up. */
void sendController (ProcessorHarness& harness, int cc, int value, int channel = 1)
{
    // The controller goes in at sample 10 of a 64-sample block. handleAudioThreadNews then does
    // the message-thread work the tests wait for, such as finishing a learned binding and telling
    // the host about moved parameters.
    harness.render (64, { controller (10, cc, value, channel) });
    harness.processor.getMidiLearn().handleAudioThreadNews();
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** The block's XML, as text. */
juce::String textOf (const juce::MemoryBlock& block)
{
    // getXmlFromBinary returns null for a block that is not XML, so textOf gives an empty string
    // and the contains() checks fail instead of crashing.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->toString() : juce::String();
}

float normalisedValue (MorvantisSynthAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getParameter (id)->getValue();
}

// Deletes the default map file before and after each test, so no test starts from a file left by
// another run or leaves one behind.
struct ScratchDefaultMap : ::testing::Test
{
    void SetUp() override { MidiMap::defaultFile().deleteFile(); }
    void TearDown() override { MidiMap::defaultFile().deleteFile(); }
};
} // namespace

// A sweep of a mapped controller sounds exactly like the same values sent as parameter changes
// at the same samples, with the render split there: the knob is heard at its own sample.
TEST (MidiLearn, AControllerSweepNullsAgainstTheSameParameterChanges)
{
    // 36000 samples is 0.75 s at 48 kHz, rendered in blocks of 512.
    constexpr int length = 36000, blockSize = 512;
    const auto cutoffMin = 0.25f, cutoffMax = 0.85f;

    std::vector<TimedEvent> controllers;
    for (int i = 0; i < 110; ++i)
    {
        // Values rise 0, 2, … 126 for i below 64, then fall from 106 at i = 64 to 16 at i = 109.
        // The events are 311 samples apart from sample 137, so the last one is at 34036.
        const auto value = i < 64 ? 2 * i : 2 * (127 - i) - 20;
        controllers.push_back (controller (137 + i * 311, 74, juce::jlimit (0, 127, value), 1));
        // Every ninth step, starting at i = 4, adds a filterType controller 57 samples after the
        // cutoff one.
        if (i % 9 == 4)
            controllers.push_back (controller (137 + i * 311 + 57, 20, (i * 37) % 128, 1));
    }

    enum class Mode { mapped, automated, still };
    const auto renderWith = [&] (Mode mode)
    {
        const auto throughMapping = mode == Mode::mapped;
        ProcessorHarness harness (48000.0, blockSize);
        harness.set ("reverbMix", 0.0f);
        auto& processor = harness.processor;
        auto& state = processor.getValueTreeState();
        // The cutoff moves only between 0.25 and 0.85 and listens on channel 1; filterType takes
        // any channel.
        processor.getMidiLearn().setMap (mapOf ({ mapping (74, 1, "filterCutoff", cutoffMin, cutoffMax), mapping (20, 0, "filterType") }));
        harness.prepareAgain();

        juce::AudioBuffer<float> output (2, length), block (2, blockSize);
        std::vector<int> cuts;
        // Cuts start at every block boundary. The automated and still renders also cut at every
        // controller sample, so an automated change starts exactly at its sample: an event at 137
        // splits the first block into 0–137 and 137–512. Sorting, removing duplicates and closing
        // with length give contiguous segments.
        for (int at = 0; at < length; at += blockSize)
            cuts.push_back (at);
        if (! throughMapping)
            for (const auto& event : controllers)
                cuts.push_back (event.sample);
        std::sort (cuts.begin(), cuts.end());
        cuts.erase (std::unique (cuts.begin(), cuts.end()), cuts.end());
        cuts.push_back (length);

        for (size_t c = 0; c + 1 < cuts.size(); ++c)
        {
            const auto start = cuts[c], end = cuts[c + 1];
            juce::MidiBuffer midi;
            // The note starts at the first segment, so all three renders play the same sound.
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 110), 0);
            for (const auto& event : mode == Mode::still ? std::vector<TimedEvent>() : controllers)
            {
                // In the mapped render each controller goes into the MIDI of the segment that
                // holds it, offset to that segment's start.
                if (throughMapping && event.sample >= start && event.sample < end)
                    midi.addEvent (event.message, event.sample - start);
                // The automated render sets the same value the mapping would produce, at the start
                // of the segment cut at that event. For example, controller value 64 gives 0.25 +
                // 0.6 × 64 / 127 ≈ 0.5524 for the cutoff, and 64/127 for filterType.
                if (! throughMapping && event.sample == start)
                {
                    const auto cc = event.message.getControllerNumber();
                    const auto position = (float) event.message.getControllerValue() / 127.0f;
                    auto* parameter = state.getParameter (cc == 74 ? "filterCutoff" : "filterType");
                    parameter->setValueNotifyingHost (cc == 74 ? cutoffMin + (cutoffMax - cutoffMin) * position : position);
                }
            }
            // Resizes without reallocating, since each segment is at most one block long.
            block.setSize (2, end - start, false, false, true);
            processor.processBlock (block, midi);
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, start, block, channel, 0, end - start);
        }
        return output;
    };

    const auto mapped = renderWith (Mode::mapped), automated = renderWith (Mode::automated), still = renderWith (Mode::still);
    ASSERT_TRUE (allFinite (mapped));

    auto difference = mapped;
    for (int channel = 0; channel < 2; ++channel)
        difference.addFrom (channel, 0, automated, channel, 0, length, -1.0f);
    // -90 dB is a gain of about 3.2e-5, so the mapped and automated renders must match to that
    // peak error.
    EXPECT_LT (difference.getMagnitude (0, length), juce::Decibels::decibelsToGain (-90.0f));

    // ... and the sweep is heard: far from the same note with the knobs left alone.
    auto moved = mapped;
    moved.addFrom (0, 0, still, 0, 0, length, -1.0f);
    // The difference from the untouched render must carry at least 30% of that render's RMS on
    // channel 0, or the sweep did nothing audible.
    EXPECT_GT (moved.getRMSLevel (0, 0, length), 0.3f * still.getRMSLevel (0, 0, length));
}

// The controller's move reaches the parameter the host sees, as an ordinary change, once the
// message thread has looked; until then only the sound has moved.
TEST (MidiLearn, ControllerMovesReachTheHostFromTheMessageThread)
{
    ProcessorHarness harness;
    auto& processor = harness.processor;
    processor.getMidiLearn().setMap (mapOf ({ mapping (74, 0, "filterCutoff") }));

    // Records each parameter-change callback the processor sends to its listeners, as a host would
    // receive them.
    struct Recorder : juce::AudioProcessorListener
    {
        std::vector<std::pair<int, float>> changes;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { changes.emplace_back (index, value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    processor.addListener (&host);

    // Controller value 127 at sample 3 on any channel: the raw value is checked right after the
    // render, before any message-thread work.
    harness.render (64, { controller (3, 74, 127) });
    auto* cutoff = processor.getValueTreeState().getParameter ("filterCutoff");
    EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue ("filterCutoff")->load(), cutoff->convertFrom0to1 (1.0f))
        << "the sound's value moved at once";
    EXPECT_TRUE (host.changes.empty()) << "the host is told from the message thread, not the audio thread";

    // Only after the message thread runs does one change arrive, carrying the normalised value
    // 1.0.
    processor.getMidiLearn().handleAudioThreadNews();
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].first, processor.getValueTreeState().getParameter ("filterCutoff")->getParameterIndex());
    EXPECT_FLOAT_EQ (host.changes[0].second, 1.0f);
    EXPECT_FLOAT_EQ (cutoff->getValue(), 1.0f);
    processor.removeListener (&host);
}

// Bank select, the sustain pedal and the channel mode messages are never learned, and are
// handled as ever while learning; a learnable controller binds on the channel it came on.
TEST (MidiLearn, NeverLearnsBankSelectTheSustainPedalOrChannelModeMessages)
{
    ProcessorHarness harness;
    auto& learn = harness.processor.getMidiLearn();

    // These are bank select MSB and LSB (0, 32), the sustain pedal (64) and the channel mode
    // messages (120–127). Each one must leave learning pending and the map empty.
    for (const auto cc : { 0, 32, 64, 120, 121, 122, 123, 124, 125, 126, 127 })
    {
        SCOPED_TRACE (cc);
        learn.startLearning ("filterCutoff");
        sendController (harness, cc, 100, 5);
        EXPECT_EQ (learn.getLearningParameter(), juce::String ("filterCutoff"));
        EXPECT_TRUE (learn.getMap().mappings.empty());
        learn.cancelLearning();
    }

    // While learning the pedal still holds notes.
    learn.startLearning ("filterCutoff");
    // Note-on at 0, pedal down at 100, note-off at 2400; a level above -60 dB afterwards shows the
    // pedal still held the note.
    auto held = harness.render (4800, { noteOn (0, 60), controller (100, 64, 127), noteOff (2400, 60) });
    EXPECT_GT (rmsDb (held, 0, 4000, 800), -60.0f) << "the pedal holds the note while a control waits to learn";

    // Each controller sits just beside an excluded number, on a different channel. Learning binds
    // it with that channel and replaces filterResonance's previous mapping, leaving a single
    // entry.
    for (const auto& [cc, channel] : { std::pair { 1, 1 }, { 31, 16 }, { 33, 2 }, { 63, 9 }, { 65, 3 }, { 119, 12 } })
    {
        SCOPED_TRACE (cc);
        learn.startLearning ("filterResonance");
        sendController (harness, cc, 5, channel);
        EXPECT_EQ (learn.getLearningParameter(), juce::String());
        EXPECT_EQ (learn.getMap().mappings, std::vector { mapping (cc, channel, "filterResonance") });
    }
}

// Channels, ranges and steps: what a controller's 0-127 does to the parameter.
TEST (MidiLearn, ChannelsRangesAndStepsOfAMapping)
{
    ProcessorHarness harness;
    auto& processor = harness.processor;
    auto& learn = processor.getMidiLearn();
    // Cutoff listens on channel 2 and moves within 0.2–0.6. Resonance takes any channel and is
    // inverted, going from 0.9 at controller 0 to 0.1 at 127. filterType uses its full range.
    learn.setMap (mapOf ({ mapping (74, 2, "filterCutoff", 0.2f, 0.6f), mapping (71, 0, "filterResonance", 0.9f, 0.1f),
                           mapping (20, 0, "filterType") }));
    harness.set ("filterCutoff", 1000.0f);
    const auto cutoffBefore = normalisedValue (processor, "filterCutoff");

    // One channel: others do nothing.
    for (const auto channel : { 1, 3, 16 })
        sendController (harness, 74, 127, channel);
    EXPECT_FLOAT_EQ (normalisedValue (processor, "filterCutoff"), cutoffBefore);

    // 0 and 127 land on the range's ends, the middle in between, linearly.
    struct Step { int cc, channel, value; const char* id; float expected; };
    // 254 / 4 is integer division, giving 63, so the expected value is 0.2 + 0.4 × 63 / 127 ≈
    // 0.3984.
    for (const auto& step : { Step { 74, 2, 0, "filterCutoff", 0.2f }, { 74, 2, 127, "filterCutoff", 0.6f },
                              { 74, 2, 254 / 4, "filterCutoff", 0.2f + 0.4f * 63.0f / 127.0f },
                              { 71, 1, 0, "filterResonance", 0.9f }, { 71, 16, 127, "filterResonance", 0.1f } })
    {
        SCOPED_TRACE (juce::String (step.cc) + " " + juce::String (step.value));
        sendController (harness, step.cc, step.value, step.channel);
        EXPECT_NEAR (normalisedValue (processor, step.id), step.expected, 1.0e-5f);
    }

    // A choice steps evenly through its values: each gets its equal share of 0-127.
    auto* type = processor.getValueTreeState().getParameter ("filterType");
    const auto choices = type->getAllValueStrings().size();
    std::map<int, int> share;
    // Counts which choice each controller value 0–127 lands on. With four choices, each would need
    // 32 values, within 17 either way.
    for (int value = 0; value < 128; ++value)
    {
        sendController (harness, 20, value);
        ++share[juce::roundToInt (type->convertFrom0to1 (type->getValue()))];
    }
    ASSERT_EQ ((int) share.size(), choices);
    for (const auto& [choice, count] : share)
        EXPECT_NEAR (count, 128.0 / choices, 128.0 / choices / 2.0 + 1.0) << choice;
}

// One controller on one channel drives one parameter; learning a bound controller moves it, and
// says so. An any-channel mapping and a one-channel mapping of the same controller conflict.
TEST (MidiLearn, ABoundControllerMovesAndSaysSo)
{
    ProcessorHarness harness;
    auto& learn = harness.processor.getMidiLearn();
    const auto nameOf = [&] (const juce::String& id) { return learn.nameOf (id); };

    // The same controller conflicts when either side uses any channel or both use the same
    // channel; it does not conflict on different channels or with a different controller.
    EXPECT_TRUE (MidiMap::conflict (mapping (74, 0, "a"), mapping (74, 3, "b")));
    EXPECT_TRUE (MidiMap::conflict (mapping (74, 3, "a"), mapping (74, 3, "b")));
    EXPECT_FALSE (MidiMap::conflict (mapping (74, 3, "a"), mapping (74, 4, "b")));
    EXPECT_FALSE (MidiMap::conflict (mapping (74, 0, "a"), mapping (75, 0, "b")));

    learn.startLearning ("filterCutoff");
    sendController (harness, 74, 10, 1);
    // A first binding displaces nothing, so there is no message.
    EXPECT_EQ (learn.takeMessage(), juce::String());

    learn.startLearning ("filterDrive");
    sendController (harness, 74, 10, 1);
    EXPECT_EQ (learn.getMap().mappings, std::vector { mapping (74, 1, "filterDrive") });
    const auto said = learn.takeMessage();
    EXPECT_TRUE (said.contains ("CC 74") && said.contains (nameOf ("filterCutoff")) && said.contains (nameOf ("filterDrive"))) << said;
    // takeMessage hands the message out once and then clears it.
    EXPECT_EQ (learn.takeMessage(), juce::String()) << "said once";

    // Learning another channel keeps both; setting one to any channel takes the other's place.
    learn.startLearning ("filterResonance");
    // Channel 2 does not conflict with drive's mapping on channel 1, so both stay.
    sendController (harness, 74, 10, 2);
    EXPECT_EQ (learn.getMap().mappings.size(), 2u);
    // Moving resonance to any channel conflicts with drive on channel 1, so drive's mapping is
    // dropped and the message names it.
    learn.setChannel ("filterResonance", 0);
    EXPECT_EQ (learn.getMap().mappings, std::vector { mapping (74, 0, "filterResonance") });
    EXPECT_TRUE (learn.takeMessage().contains (nameOf ("filterDrive")));

    // A parameter learned again keeps its range, on its new controller.
    learn.setRange ("filterResonance", 0.1f, 0.3f);
    learn.startLearning ("filterResonance");
    sendController (harness, 75, 10, 4);
    // The new controller and channel replace the old ones, but the 0.1–0.3 range set earlier is
    // kept.
    EXPECT_EQ (learn.getMap().mappings, std::vector { mapping (75, 4, "filterResonance", 0.1f, 0.3f) });

    MidiMap map = learn.getMap();
    // bind on a copy applies the same rule: glide on CC 75 with any channel displaces resonance on
    // CC 75 channel 4.
    map.bind (mapping (75, 0, "glide"), nameOf);
    EXPECT_EQ (map.mappings, std::vector { mapping (75, 0, "glide") });
}

// Controllers that are not mapped do what they always did: nothing to the sound, here.
TEST (MidiLearn, ControllersNotMappedChangeNothing)
{
    const auto renderWith = [] (bool mapped)
    {
        ProcessorHarness harness;
        if (mapped)
            harness.processor.getMidiLearn().setMap (mapOf ({ mapping (74, 2, "filterCutoff"), mapping (1, 0, "osc1Level") }));
        std::vector<TimedEvent> events { noteOn (0, 57) };
        for (int i = 0; i < 40; ++i)
            events.push_back (controller (100 + i * 200, i % 2 == 0 ? 74 : 75, (i * 13) % 128, 1));
        return harness.render (9600, events);
    };
    const auto plain = renderWith (false), mapped = renderWith (true);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < plain.getNumSamples(); ++i)
            ASSERT_EQ (plain.getSample (channel, i), mapped.getSample (channel, i)) << i;
}

// The mapping travels with the project: two instances, learned in one, saved, closed and
// reopened: the mapping is back, and only where it was learned.
TEST (MidiLearnState, TheMappingComesBackWithTheProjectAndOnlyInItsInstance)
{
    juce::MemoryBlock firstBlock, secondBlock, untouchedBlock;
    {
        // The processors are destroyed at the end of this scope, so only the saved blocks carry
        // state into the restore below.
        ProcessorHarness first, second;
        first.processor.getMidiLearn().startLearning ("filterCutoff");
        sendController (first, 74, 90, 3);
        first.processor.getMidiLearn().setRange ("filterCutoff", 0.1f, 0.7f);
        firstBlock = stateOf (first.processor);
        secondBlock = stateOf (second.processor);

        ProcessorHarness untouched;
        untouchedBlock = stateOf (untouched.processor);
    }
    // An instance that never had a map must write exactly what a fresh one writes.
    EXPECT_EQ (secondBlock, untouchedBlock) << "an instance that never had a mapping writes none";
    EXPECT_FALSE (textOf (secondBlock).contains ("MidiMap"));

    ProcessorHarness first, second;
    ASSERT_TRUE (first.processor.restoreState (firstBlock.getData(), (int) firstBlock.getSize()));
    ASSERT_TRUE (second.processor.restoreState (secondBlock.getData(), (int) secondBlock.getSize()));
    EXPECT_EQ (first.processor.getMidiLearn().getMap().mappings, std::vector { mapping (74, 3, "filterCutoff", 0.1f, 0.7f) });
    EXPECT_TRUE (second.processor.getMidiLearn().getMap().mappings.empty());
    // After restoring a block without a map, the map counts as never set.
    EXPECT_FALSE (second.processor.getMidiLearn().hasBeenSet());

    // And the reopened mapping plays.
    sendController (first, 74, 127, 3);
    EXPECT_NEAR (normalisedValue (first.processor, "filterCutoff"), 0.7f, 1.0e-6f);
    EXPECT_EQ (textOf (stateOf (first.processor)).contains ("cc=\"74\""), true);
}

// What a block says about the mapping: nothing leaves it alone, an empty element clears it, a
// bad one is ignored while the parameters still restore; programs and presets never touch it.
TEST (MidiLearnState, BlocksClearKeepOrIgnoreAndSoundsLeaveTheMappingAlone)
{
    ProcessorHarness source;
    source.set ("filterCutoff", 640.0f);
    const auto withoutMap = stateOf (source.processor);
    // clear() marks the map as set, so even an empty map is written, as an empty MidiMap element.
    source.processor.getMidiLearn().clear();
    const auto cleared = stateOf (source.processor);
    EXPECT_TRUE (textOf (cleared).contains ("<MidiMap formatVersion=\"1\"/>"));

    const auto mapped = mapOf ({ mapping (74, 0, "filterCutoff"), mapping (7, 1, "masterLevel", 0.0f, 0.8f) });
    ProcessorHarness target;
    auto& learn = target.processor.getMidiLearn();
    learn.setMap (mapped);

    // withoutMap was taken before clear(), so it has no MidiMap element and the target's map must
    // survive the restore.
    ASSERT_TRUE (target.processor.restoreState (withoutMap.getData(), (int) withoutMap.getSize()));
    EXPECT_EQ (learn.getMap(), mapped) << "a block without a mapping leaves it as it is";
    EXPECT_FLOAT_EQ (target.get ("filterCutoff"), 640.0f);

    // A block whose mapping names no such parameter: the parameters restore, the mapping stays.
    source.set ("filterCutoff", 900.0f);
    source.processor.getMidiLearn().setMap (mapOf ({ mapping (74, 0, "filterCutoff") }));
    juce::MemoryBlock bad;
    {
        const auto block = stateOf (source.processor);
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        // Renames the saved control's parameter to one the processor does not have, making the map
        // in the block invalid.
        auto* control = xml->getChildByName ("MidiMap")->getChildByName ("Control");
        control->setAttribute ("parameter", "noSuchKnob");
        juce::AudioProcessor::copyXmlToBinary (*xml, bad);
    }
    ASSERT_TRUE (target.processor.restoreState (bad.getData(), (int) bad.getSize()));
    EXPECT_FLOAT_EQ (target.get ("filterCutoff"), 900.0f);
    EXPECT_EQ (learn.getMap(), mapped);

    // Programs and presets are sounds: the mapping stays.
    target.processor.setCurrentProgram (7);
    juce::String error;
    // The preset is built from the source's state and parsed back; it is built twice, once for the
    // text and once for its byte count.
    const auto preset = PresetFile::parse (PresetFile::fromState (source.processor.getValueTreeState(), "Warm", "User").toText().toRawUTF8(),
                                           PresetFile::fromState (source.processor.getValueTreeState(), "Warm", "User").toText().getNumBytesAsUTF8(), error);
    ASSERT_TRUE (preset) << error;
    target.processor.loadPreset (*preset);
    EXPECT_EQ (learn.getMap(), mapped);
    EXPECT_FALSE (PresetFile::fromState (target.processor.getValueTreeState(), "Warm", "User").toText().contains ("MidiMap"))
        << "a preset never carries the mapping";

    ASSERT_TRUE (target.processor.restoreState (cleared.getData(), (int) cleared.getSize()));
    EXPECT_TRUE (learn.getMap().mappings.empty()) << "an empty element clears the mapping";
    // Restoring the empty element leaves the map empty but marked as set, so it is written again
    // on save.
    EXPECT_TRUE (learn.hasBeenSet());
    EXPECT_TRUE (textOf (stateOf (target.processor)).contains ("<MidiMap formatVersion=\"1\"/>"));
}

// "Save as default" makes the mapping every new instance's; a damaged default is ignored with
// a message, never a crash, and the render tool's processors never read it.
TEST_F (ScratchDefaultMap, NewInstancesStartFromTheDefaultMapAndADamagedOneIsIgnored)
{
    {
        // In its own scope, so the processor is gone before the file checks.
        MorvantisSynthAudioProcessor fresh;
        EXPECT_FALSE (fresh.getMidiLearn().hasBeenSet());
        fresh.getMidiLearn().setMap (mapOf ({ mapping (74, 1, "filterCutoff", 0.2f, 0.5f) }));
        juce::String error;
        ASSERT_TRUE (fresh.getMidiLearn().saveAsDefault (error)) << error;
    }
    ASSERT_TRUE (MidiMap::defaultFile().existsAsFile());
    EXPECT_TRUE (MidiMap::defaultFile().getFullPathName().endsWith ("morvantis-synth/midi-map.xml"));
    // The folder must hold only the map file, with no temporary left beside it.
    EXPECT_EQ (MidiMap::defaultFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "written through a temporary file, none left behind";

    {
        MorvantisSynthAudioProcessor next;
        EXPECT_EQ (next.getMidiLearn().getMap().mappings, std::vector { mapping (74, 1, "filterCutoff", 0.2f, 0.5f) });
        EXPECT_TRUE (textOf (stateOf (next)).contains ("MidiMap")) << "started from the default file: set";

        // Constructed with false, this processor stays empty even though a default file exists.
        MorvantisSynthAudioProcessor forTheRenderTool (false);
        EXPECT_TRUE (forTheRenderTool.getMidiLearn().getMap().mappings.empty());

        // "Load default" brings it back after changes.
        next.getMidiLearn().clear();
        juce::String error;
        ASSERT_TRUE (next.getMidiLearn().loadDefault (error)) << error;
        EXPECT_EQ (next.getMidiLearn().getMap().mappings.size(), 1u);
    }

    // Three damaged files: one maps the sustain pedal, one is cut off mid-element, and one is
    // bytes that are not XML.
    for (const auto* damaged : { "<MidiMap formatVersion=\"1\"><Control cc=\"64\" parameter=\"filterCutoff\"/></MidiMap>",
                                 "<MidiMap formatVersion=\"1\"><Control cc=\"7\" param", "\xff\xfe garbage" })
    {
        SCOPED_TRACE (damaged);
        ASSERT_TRUE (MidiMap::defaultFile().replaceWithText (damaged));
        // stderr is captured because a processor built from a damaged default reports it there,
        // naming the file.
        testing::internal::CaptureStderr();
        MorvantisSynthAudioProcessor instance;
        const auto said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE (instance.getMidiLearn().getMap().mappings.empty());
        EXPECT_NE (said.find ("midi-map.xml"), std::string::npos) << said;

        // Gives the instance a map first, so the failed load can be shown to leave it unchanged.
        instance.getMidiLearn().setMap (mapOf ({ mapping (9, 0, "glide") }));
        juce::String error;
        EXPECT_FALSE (instance.getMidiLearn().loadDefault (error));
        EXPECT_TRUE (error.contains ("midi-map.xml")) << error;
        EXPECT_EQ (instance.getMidiLearn().getMap().mappings, std::vector { mapping (9, 0, "glide") }) << "a bad file changes nothing";
    }
}

// Every bad map is refused whole, with a reason that names what is wrong.
TEST (MidiMapFile, BadMapsAreRefusedWholeWithAReason)
{
    MorvantisSynthAudioProcessor processor (false);
    const auto ids = processor.getMidiLearn().getParameterIds();
    // 129 controls with cc 1–30 repeating across channels 1 to 5, so every controller and channel
    // pair is distinct and only the count is wrong.
    const juce::String many = [] {
        juce::String text ("<MidiMap formatVersion=\"1\">");
        for (int i = 0; i < 129; ++i)
            text << "<Control cc=\"" << (1 + i % 30) << "\" channel=\"" << (1 + i / 30) << "\" parameter=\"glide\"/>";
        return text + "</MidiMap>";
    }();

    struct Case { juce::String text; const char* reason; };
    // Each bad text is paired with a piece of the reason its refusal must contain.
    const std::vector<Case> cases {
        { "", "empty" },
        { "<MidiMap formatVersion=\"1\"><Control cc=\"7\"", "not a MIDI map" },
        { "<MidiMap formatVersion=\"1\"><Control cc=\"7\" parameter=\"x&#x\"/></MidiMap>", "not a MIDI map" },
        { "<MORVANTIS_STATE/>", "root element is MORVANTIS_STATE" },
        { "<MidiMap><Knob cc=\"7\" parameter=\"glide\"/></MidiMap>", "Knob element" },
        { "<MidiMap><Control cc=\"7\" parameter=\"loudness\"/></MidiMap>", "loudness" },
        { "<MidiMap><Control cc=\"0\" parameter=\"glide\"/></MidiMap>", "cc \"0\"" },
        { "<MidiMap><Control cc=\"32\" parameter=\"glide\"/></MidiMap>", "cc \"32\"" },
        { "<MidiMap><Control cc=\"64\" parameter=\"glide\"/></MidiMap>", "cc \"64\"" },
        { "<MidiMap><Control cc=\"120\" parameter=\"glide\"/></MidiMap>", "cc \"120\"" },
        { "<MidiMap><Control cc=\"7.5\" parameter=\"glide\"/></MidiMap>", "cc \"7.5\"" },
        { "<MidiMap><Control parameter=\"glide\"/></MidiMap>", "cc \"\"" },
        { "<MidiMap><Control cc=\"7\" channel=\"17\" parameter=\"glide\"/></MidiMap>", "channel \"17\"" },
        { "<MidiMap><Control cc=\"7\" channel=\"-1\" parameter=\"glide\"/></MidiMap>", "channel \"-1\"" },
        { "<MidiMap><Control cc=\"7\" parameter=\"glide\" min=\"-0.1\"/></MidiMap>", "min and max" },
        { "<MidiMap><Control cc=\"7\" parameter=\"glide\" max=\"1.5\"/></MidiMap>", "min and max" },
        { "<MidiMap><Control cc=\"7\" parameter=\"glide\" max=\"nan\"/></MidiMap>", "min and max" },
        { "<MidiMap><Control cc=\"7\" channel=\"2\" parameter=\"glide\"/><Control cc=\"7\" channel=\"2\" parameter=\"filterDrive\"/></MidiMap>", "CC 7 is mapped twice" },
        { "<MidiMap><Control cc=\"7\" channel=\"0\" parameter=\"glide\"/><Control cc=\"7\" channel=\"9\" parameter=\"filterDrive\"/></MidiMap>", "CC 7 is mapped twice" },
        { many, "more than 128" },
        { juce::String::repeatedString (" ", (int) MidiMap::maxFileBytes) + "<MidiMap/>", "larger than" },
    };

    // Every refusal must give its reason on a single line.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 120));
        juce::String error;
        EXPECT_FALSE (MidiMap::parse (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8(), ids, error));
        EXPECT_TRUE (error.contains (c.reason)) << error;
        EXPECT_FALSE (error.containsChar ('\n'));
    }

    // The same limits, just inside: accepted.
    const juce::String good ("<?xml version=\"1.0\"?>\n<MidiMap formatVersion=\"1\"><Control cc=\"1\" parameter=\"glide\"/>"
                             "<Control cc=\"119\" channel=\"16\" parameter=\"filterType\" min=\"1\" max=\"0\"/>"
                             "<Control cc=\"31\" channel=\"16\" parameter=\"filterType\"/></MidiMap>");
    juce::String error;
    // Accepted at the edges: an XML declaration, cc 1 and 119, channel 16, an inverted 1-to-0
    // range, and two controllers on one channel. A control without a channel reads as channel 0.
    const auto map = MidiMap::parse (good.toRawUTF8(), good.getNumBytesAsUTF8(), ids, error);
    ASSERT_TRUE (map) << error;
    EXPECT_EQ (map->mappings, (std::vector { mapping (1, 0, "glide"), mapping (119, 16, "filterType", 1.0f, 0.0f), mapping (31, 16, "filterType") }));
}

// The MIDI map fuzzer's seeds and past findings, held to the fuzzer's own rules.
TEST (MidiMapFile, EverySeedAndFindingOfTheFuzzerReadsAsExpected)
{
    // Expected result for each seed and finding file: true when it should read as a valid map.
    const std::map<juce::String, bool> accepted {
        { "cutoff-and-mode.xml", true }, { "empty-map.xml", true }, { "128-mappings.xml", true },
        { "any-and-one-channel.xml", false }, { "sustain-pedal.xml", false }, { "unknown-parameter.xml", false },
        { "range-below-zero.xml", false }, { "cut-off.xml", false }, { "129-mappings.xml", false },
        // The fuzzer's findings: control characters from character references quoted in a reason.
        { "finding-1301b5c9.xml", false }, { "finding-31b2eec9.xml", false }, { "finding-b2688f50.xml", false },
        // A range with a long exponent, once read (and overflowed) by JUCE's number reader.
        { "finding-long-exponent.xml", false },
    };
    ProcessorHarness harness;
    // Replays every listed file through the fuzzer's own read-and-check against this harness's
    // processor.
    fuzz::replaySeeds ("midi-map", accepted, [&] (const uint8_t* data, size_t size) { return fuzz::readAndCheck (harness.processor, data, size); });
}

} // namespace morvantis::test
