// What the Standalone app does with its devices, as plain logic: which MIDI inputs it keeps
// enabled, and MIDI that comes with the audio device's own callback reaching the instrument
// at its frames.

#include "TestHelpers.h"

#include "core/DeviceMidi.h"
#include "standalone/MidiInputPolicy.h"

namespace morvantis::test
{
namespace
{
/** The device manager's side, as far as the policy sees it: which inputs are enabled, and
    which refuse to open. */
struct FakeMidiInputs
{
    std::set<juce::String> enabled, broken;

    void look (MidiInputPolicy& policy, const juce::Array<juce::MidiDeviceInfo>& present)
    {
        policy.update (present, [&] (const juce::String& id) { return enabled.count (id) > 0; },
                       [&] (const juce::String& id)
                       {
                           if (broken.count (id) == 0)
                               enabled.insert (id);
                           return enabled.count (id) > 0;
                       });
    }
};

const juce::MidiDeviceInfo keyboard { "USB Keyboard", "24:0" }, pads { "Drum Pads", "28:0" },
    keyboardReplugged { "USB Keyboard", "32:0" };
} // namespace

// On a first run every input present is enabled; one plugged in later too.
TEST (MidiInputPolicy, EnablesEveryInputPresentAndEveryOnePluggedIn)
{
    MidiInputPolicy policy;
    FakeMidiInputs inputs;
    inputs.look (policy, {});
    EXPECT_TRUE (inputs.enabled.empty());

    inputs.look (policy, { keyboard });
    EXPECT_EQ (inputs.enabled, (std::set<juce::String> { "24:0" }));

    inputs.look (policy, { keyboard, pads });
    EXPECT_EQ (inputs.enabled, (std::set<juce::String> { "24:0", "28:0" }));
    EXPECT_TRUE (policy.getSwitchedOff().isEmpty());
}

// The player's "off" holds: through looks, unplugging, a new identifier, and a new launch
// (the names kept in the settings); switching the input on again forgets it.
TEST (MidiInputPolicy, KeepsAnInputThePlayerSwitchedOffOff)
{
    MidiInputPolicy policy;
    FakeMidiInputs inputs;
    inputs.look (policy, { keyboard, pads });

    inputs.enabled.erase ("24:0"); // switched off in Audio Settings
    inputs.look (policy, { keyboard, pads });
    EXPECT_EQ (inputs.enabled, (std::set<juce::String> { "28:0" }));
    EXPECT_EQ (policy.getSwitchedOff(), juce::StringArray ("USB Keyboard"));

    inputs.look (policy, { pads });              // unplugged
    inputs.look (policy, { keyboardReplugged, pads }); // plugged in again, on another port
    EXPECT_EQ (inputs.enabled.count ("32:0"), 0u);

    MidiInputPolicy nextLaunch (policy.getSwitchedOff());
    FakeMidiInputs restored;
    restored.look (nextLaunch, { keyboard, pads });
    EXPECT_EQ (restored.enabled, (std::set<juce::String> { "28:0" }));

    restored.enabled.insert ("24:0"); // switched on again
    restored.look (nextLaunch, { keyboard, pads });
    EXPECT_TRUE (nextLaunch.getSwitchedOff().isEmpty());
    restored.enabled.erase ("28:0");
    restored.look (nextLaunch, { keyboard, pads });
    EXPECT_EQ (nextLaunch.getSwitchedOff(), juce::StringArray ("Drum Pads"));
}

// An input that will not open is not mistaken for one the player switched off.
TEST (MidiInputPolicy, AnInputThatFailsToOpenIsTriedAgain)
{
    MidiInputPolicy policy;
    FakeMidiInputs inputs;
    inputs.broken.insert ("24:0");
    inputs.look (policy, { keyboard });
    inputs.look (policy, { keyboard });
    EXPECT_TRUE (policy.getSwitchedOff().isEmpty());

    inputs.broken.clear();
    inputs.look (policy, { keyboard });
    EXPECT_EQ (inputs.enabled, (std::set<juce::String> { "24:0" }));
}

// A note the device delivers at frame 100 of its block starts sounding at sample 100, also
// where the block is rendered in two pieces and the note falls in the second.
TEST (DeviceMidi, NotesStartAtTheirFrameInTheDeviceBlock)
{
    struct Case
    {
        const char* what;
        int frame;
        std::vector<int> pieces;
    };
    for (const auto& c : { Case { "one block", 100, { 256 } }, Case { "the second of two pieces", 200, { 128, 128 } },
                           Case { "the first frame", 0, { 64, 192 } } })
    {
        SCOPED_TRACE (c.what);
        ProcessorHarness harness (48000.0, 256);
        harness.set ("ampAttack", 0.0f);
        DeviceMidi deviceMidi;
        harness.processor.setDeviceMidi (&deviceMidi);

        const auto on = juce::MidiMessage::noteOn (1, 69, 1.0f);
        deviceMidi.beginBlock();
        deviceMidi.add (on.getRawData(), on.getRawDataSize(), c.frame);

        juce::AudioBuffer<float> rendered (2, 256);
        int start = 0;
        for (const auto length : c.pieces)
        {
            juce::AudioBuffer<float> piece (2, length);
            juce::MidiBuffer hostMidi;
            harness.processor.processBlock (piece, hostMidi);
            for (int channel = 0; channel < 2; ++channel)
                rendered.copyFrom (channel, start, piece, channel, 0, length);
            start += length;
        }

        EXPECT_TRUE (isSilent (rendered, 0, c.frame)) << "sound before the note's frame";
        EXPECT_FALSE (isSilent (rendered, c.frame, 8)) << "no sound at the note's frame";
        EXPECT_FALSE (deviceMidi.hasPendingEvents());
    }
}

// Host MIDI and device MIDI in the same block both play; a block that brings more device MIDI
// than there is room for keeps what fits and counts the rest.
TEST (DeviceMidi, MergesWithTheHostsMidiAndDropsWhatDoesNotFit)
{
    ProcessorHarness harness (48000.0, 512);
    DeviceMidi deviceMidi;
    harness.processor.setDeviceMidi (&deviceMidi);

    deviceMidi.beginBlock();
    const auto deviceNote = juce::MidiMessage::noteOn (1, 60, 1.0f);
    deviceMidi.add (deviceNote.getRawData(), 3, 10);
    juce::MidiBuffer hostMidi;
    hostMidi.addEvent (juce::MidiMessage::noteOn (1, 67, 1.0f), 20);
    juce::AudioBuffer<float> buffer (2, 512);
    harness.processor.processBlock (buffer, hostMidi);
    EXPECT_EQ (harness.processor.getEngine().getNumActiveVoices(), 2);

    deviceMidi.beginBlock();
    const auto off = juce::MidiMessage::noteOff (1, 60);
    for (int i = 0; i < 10000; ++i)
        deviceMidi.add (off.getRawData(), 3, i % 512);
    EXPECT_GT (deviceMidi.getNumDropped(), 0);
    EXPECT_LT (deviceMidi.getNumDropped(), 10000);

    // Nothing a device sends that is not MIDI gets in: empty events and negative frames.
    const auto dropped = deviceMidi.getNumDropped();
    deviceMidi.beginBlock();
    deviceMidi.add (off.getRawData(), 0, 5);
    deviceMidi.add (off.getRawData(), 3, -1);
    EXPECT_EQ (deviceMidi.getNumDropped(), dropped + 2);
    EXPECT_FALSE (deviceMidi.hasPendingEvents());
}

} // namespace morvantis::test
