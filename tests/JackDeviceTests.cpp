// The Standalone app's JACK device type in this process, against a real JACK server (jackd
// with its dummy driver, under a name of the test's own): MIDI from another client reaches the
// audio callback at the frame it was sent for, and the device follows the server's block size.

#include "TestHelpers.h"

#include "RunningApp.h"
#include "core/DeviceMidi.h"
#include "standalone/JackAudioDeviceType.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <thread>

namespace morvantis::test
{
namespace
{
/** A JACK server of the test's own, and this process pointed at it. */
class LocalJackServer
{
public:
    explicit LocalJackServer (int blockSize)
        : log (".log"),
          server ({ "jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", std::to_string (blockSize) }, {}, log.getFile())
    {
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            jack_status_t status {};
            if (auto* probe = jack_client_open ("probe", JackNoStartServer, &status))
            {
                jack_client_close (probe);
                started = true;
                break;
            }
            juce::Thread::sleep (100);
        }
    }

    ~LocalJackServer() { unsetenv ("JACK_DEFAULT_SERVER"); }

    const std::string name = jackServerNameForThisTest();
    juce::TemporaryFile log;
    ChildProcess server;
    bool started = false;
};

/** Another JACK client that sends a note on at frame 37 and its note off at frame 90 of every
    cycle, as a sequencer or a keyboard bridge would. */
class MidiSender
{
public:
    static constexpr jack_nframes_t onFrame = 37, offFrame = 90;

    MidiSender()
    {
        jack_status_t status {};
        client = jack_client_open ("Sender", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }

    ~MidiSender()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    bool connectTo (const char* destination) { return client != nullptr && jack_connect (client, "Sender:out", destination) == 0; }

private:
    static int process (jack_nframes_t numFrames, void* self)
    {
        auto* buffer = jack_port_get_buffer (static_cast<MidiSender*> (self)->port, numFrames);
        jack_midi_clear_buffer (buffer);
        const jack_midi_data_t on[] { 0x90, 69, 100 }, off[] { 0x80, 69, 0 };
        jack_midi_event_write (buffer, onFrame, on, 3);
        jack_midi_event_write (buffer, offFrame, off, 3);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};

/** An audio callback that notes where in its blocks the device's MIDI lands, and the block
    sizes it was prepared for and given. Audio thread: no allocation, atomics only. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    explicit RecordingCallback (DeviceMidi& source) : midi (source) { received.ensureSize (4096); }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { preparedSize = device->getCurrentBufferSizeSamples(); }
    void audioDeviceStopped() override {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            std::fill (outputs[i], outputs[i] + numSamples, 0.0f);
        lastBlockSize = numSamples;
        if (numSamples > preparedSize.load())
            oversized.fetch_add (1);
        received.clear();
        midi.takeInto (received, 4096, numSamples);
        for (const auto event : received)
        {
            const auto message = event.getMessage();
            auto& frames = message.isNoteOn() ? noteOnFrames : noteOffFrames;
            frames.fetch_or (1u << juce::jlimit (0, 31, event.samplePosition / 4)); // one bit per 4 frames
            (message.isNoteOn() ? notesOn : notesOff).fetch_add (1);
            if (message.isNoteOn() && event.samplePosition != (int) MidiSender::onFrame)
                misplaced.fetch_add (1);
            if (message.isNoteOff() && event.samplePosition != (int) MidiSender::offFrame)
                misplaced.fetch_add (1);
        }
        blocks.fetch_add (1);
    }

    DeviceMidi& midi;
    juce::MidiBuffer received;
    std::atomic<int> preparedSize { 0 }, lastBlockSize { 0 }, blocks { 0 }, notesOn { 0 }, notesOff { 0 }, misplaced { 0 },
        oversized { 0 };
    std::atomic<juce::uint32> noteOnFrames { 0 }, noteOffFrames { 0 };
};

bool waitFor (const std::function<bool()>& condition, double seconds = 10.0)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
    return true;
}
} // namespace

TEST (JackDevice, MidiFromAnotherClientArrivesAtItsFrameInTheSameCycle)
{
    LocalJackServer server (128);
    ASSERT_TRUE (server.started) << server.log.getFile().loadFileAsString();

    DeviceMidi deviceMidi;
    JackAudioDeviceType type (&deviceMidi);
    type.scanForDevices();
    ASSERT_TRUE (type.isServerRunning());
    ASSERT_EQ (type.getDeviceNames().indexOf ("system"), 0) << type.getDeviceNames().joinIntoString (", ");
    EXPECT_TRUE (type.getDeviceNames (true).isEmpty());

    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
    ASSERT_EQ (device->open ({}, 3, 44100.0, 512), juce::String());
    EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (3));

    RecordingCallback callback (deviceMidi);
    device->start (&callback);
    EXPECT_EQ (callback.preparedSize.load(), 128);

    MidiSender sender;
    ASSERT_TRUE (sender.connectTo ("Morvantis Synth:midi_in"));
    ASSERT_TRUE (waitFor ([&] { return callback.notesOn.load() >= 50; }));
    device->stop();

    EXPECT_EQ (callback.misplaced.load(), 0);
    EXPECT_EQ (callback.noteOnFrames.load(), 1u << (MidiSender::onFrame / 4));
    EXPECT_EQ (callback.noteOffFrames.load(), 1u << (MidiSender::offFrame / 4));
    EXPECT_EQ (callback.notesOff.load(), callback.notesOn.load());
    EXPECT_EQ (deviceMidi.getNumDropped(), 0);
    device->close();
}

// The server's block size changes while the app plays: the callback is prepared again for the
// new size and gets blocks of it; nothing longer than it was prepared for ever reaches it.
TEST (JackDevice, FollowsTheServersBlockSize)
{
    LocalJackServer server (128);
    ASSERT_TRUE (server.started) << server.log.getFile().loadFileAsString();

    DeviceMidi deviceMidi;
    JackAudioDeviceType type (&deviceMidi);
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", {}));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->open ({}, 3, 0.0, 0), juce::String());
    RecordingCallback callback (deviceMidi);
    device->start (&callback);
    ASSERT_TRUE (waitFor ([&] { return callback.blocks.load() > 10; }));
    EXPECT_EQ (callback.lastBlockSize.load(), 128);

    jack_status_t status {};
    auto* control = jack_client_open ("Control", JackNoStartServer, &status);
    ASSERT_NE (control, nullptr);
    ASSERT_EQ (jack_set_buffer_size (control, 256), 0);
    EXPECT_TRUE (waitFor ([&] { return callback.preparedSize.load() == 256 && callback.lastBlockSize.load() == 256; }))
        << "prepared for " << callback.preparedSize.load() << ", given " << callback.lastBlockSize.load();
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
    EXPECT_EQ (callback.oversized.load(), 0);
    jack_client_close (control);

    device->stop();
    device->close();
}

} // namespace morvantis::test
