/*
 * Provides JACK as a device type whose devices are the JACK clients that accept audio.
 * scanForDevices() opens a short-lived probe client to list them, and createDevice() builds a
 * JackAudioDevice for one of them. That device owns the app's own client. JACK's thread runs
 * process() and the MIDI read, while format changes and server shutdown are handed to the message
 * thread through an AsyncUpdater. When the server goes away, the device calls back into the type,
 * which blocks scans for a while and tells the device manager.
 */
#include "standalone/JackAudioDeviceType.h"

#include "standalone/JackLibrary.h"

#include <thread>

namespace morvantis
{
namespace
{
struct FreePorts
{
    const JackLibrary* jack;
    // The list returned by getPorts must be released with JACK's own free, not with delete.
    void operator() (const char** ports) const noexcept { if (ports != nullptr) jack->free (ports); }
};
using PortList = std::unique_ptr<const char*, FreePorts>;

/** The audio ports that take sound (JACK inputs), by client: "system" -> { "system:playback_1", ... }. */
std::vector<std::pair<juce::String, juce::StringArray>> audioInputsByClient (const JackLibrary& jack, jack_client_t* client)
{
    std::vector<std::pair<juce::String, juce::StringArray>> clients;
    // A null name pattern and the JackPortIsInput flag select every audio port that receives
    // sound. The result is a null-terminated array, or null when there are none, which the loop's
    // first test covers.
    const PortList ports (jack.getPorts (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput), { &jack });
    for (auto** port = ports.get(); port != nullptr && *port != nullptr; ++port)
    {
        const auto name = juce::String::fromUTF8 (*port);
        // The client is the text before the first colon: "system:playback_1" gives "system".
        // Clients keep the order of their first port.
        const auto owner = name.upToFirstOccurrenceOf (":", false, false);
        auto found = std::find_if (clients.begin(), clients.end(), [&] (const auto& c) { return c.first == owner; });
        if (found == clients.end())
            found = clients.insert (clients.end(), std::pair { owner, juce::StringArray() });
        found->second.add (name);
    }
    return clients;
}

class JackAudioDevice : public juce::AudioIODevice,
                        private juce::AsyncUpdater
{
public:
    JackAudioDevice (const JackLibrary& library, const juce::String& destinationName, DeviceMidi* midi,
                     std::function<void()> serverGoneCallback)
        : juce::AudioIODevice (destinationName, JackAudioDeviceType::typeName),
          jack (library), midiDestination (midi), onServerGone (std::move (serverGoneCallback))
    {
        jack_status_t status {};
        // JackNoStartServer means no server is launched: with none running, client stays null,
        // isAlive() is false and open() reports that JACK is not running.
        client = jack.clientOpen (JackAudioDeviceType::clientName, JackNoStartServer, &status);
        if (client == nullptr)
            return;

        for (int i = 0; i < JackAudioDeviceType::numOutputs; ++i)
            outputPorts[(size_t) i] = jack.portRegister (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        midiPort = jack.portRegister (client, JackAudioDeviceType::midiPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);

        jack.setProcessCallback (client, processCallback, this);
        jack.setBufferSizeCallback (client, formatCallback, this);
        jack.setSampleRateCallback (client, formatCallback, this);
        jack.setXrunCallback (client, xrunCallback, this);
        jack.onInfoShutdown (client, shutdownCallback, this);
    }

    ~JackAudioDevice() override
    {
        close();
        // Cancelling after close() keeps a queued handleAsyncUpdate from running on a destroyed
        // device.
        cancelPendingUpdate();
        // After the server has gone the client is a dead handle: nothing may be asked of it.
        if (client != nullptr && ! serverGone.load())
            jack.clientClose (client);
    }

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (const auto& port : destinationPorts())
            names.add (port.fromFirstOccurrenceOf (":", false, false));
        // Names are cut to the app's two outputs. For example, "system" with playback_1 to
        // playback_8 yields only "playback_1" and "playback_2".
        names.removeRange (JackAudioDeviceType::numOutputs, names.size());
        return names;
    }

    juce::StringArray getInputChannelNames() override { return {}; }

    juce::Array<double> getAvailableSampleRates() override
    {
        if (! isAlive())
            return {};
        return { (double) jack.getSampleRate (client) };
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        if (! isAlive())
            return {};
        return { (int) jack.getBufferSize (client) };
    }

    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    int getCurrentBufferSizeSamples() override { return isAlive() ? (int) jack.getBufferSize (client) : 0; }
    double getCurrentSampleRate() override { return isAlive() ? (double) jack.getSampleRate (client) : 0.0; }
    int getCurrentBitDepth() override { return 32; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int) override
    {
        // Closing first lets open() be called again on an open device, which starts from a
        // deactivated client.
        close();
        if (! isAlive())
            return lastError = "JACK is not running";

        if (jack.activate (client) != 0)
            return lastError = "JACK did not start the client";
        isActive = true;
        lastError.clear();

        // Sound comes out at once: each output wired to the same-numbered port of the destination.
        activeOutputs.clear();
        const auto destinations = destinationPorts();
        for (int i = 0; i < JackAudioDeviceType::numOutputs; ++i)
        {
            // Output i is wired to the destination's i-th port only when the caller asked for
            // channel i and that port exists. A destination with one port gets only out_1, and
            // only bit 0 is set.
            if (! outputChannels[i] || i >= destinations.size())
                continue;
            activeOutputs.setBit (i);
            jack.connect (client, jack.portName (outputPorts[(size_t) i]), destinations[i].toRawUTF8());
        }
        return {};
    }

    void close() override
    {
        stop();
        // A client whose server has gone must not be deactivated; isActive is still cleared.
        if (isActive && ! serverGone.load())
            jack.deactivate (client);
        isActive = false;
    }

    bool isOpen() override { return isActive; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // Restarting the callback that is already running is ignored.
        if (! isActive || newCallback == callback.load())
            return;

        auto* previous = callback.load();
        if (previous != nullptr)
            stop();

        if (newCallback != nullptr)
        {
            // The block size is stored and the callback prepared before it is published, so
            // process() never reaches a callback that was not prepared for the current size.
            preparedBlockSize.store (getCurrentBufferSizeSamples());
            newCallback->audioDeviceAboutToStart (this);
            callback.store (newCallback);
        }
    }

    void stop() override
    {
        // The exchange hands the old callback to exactly one caller, which alone calls
        // audioDeviceStopped on it.
        auto* previous = callback.exchange (nullptr);
        if (previous == nullptr)
            return;

        // The process thread may be inside the callback it read a moment ago: wait it out.
        while (inProcess.load())
            std::this_thread::yield();
        previous->audioDeviceStopped();
    }

    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getXRunCount() const noexcept override { return xruns.load(); }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return getCurrentBufferSizeSamples(); }
    int getInputLatencyInSamples() override { return 0; }

private:
    bool isAlive() const noexcept { return client != nullptr && ! serverGone.load(); }

    /** The ports of the destination client that take audio, in order. */
    juce::StringArray destinationPorts() const
    {
        if (! isAlive())
            return {};
        for (auto& [owner, ports] : audioInputsByClient (jack, client))
            if (owner == getName())
                return ports;
        return {};
    }

    // JACK's process thread: real-time, no locks, no allocation.
    void process (jack_nframes_t numFrames) noexcept
    {
        inProcess.store (true);
        // The flag is raised before the callback is read, so stop() either sees the flag or the
        // process thread reads null.
        auto* current = callback.load();

        float* outputs[JackAudioDeviceType::numOutputs] {};
        int numActive = 0;
        for (int i = 0; i < JackAudioDeviceType::numOutputs; ++i)
        {
            // Only active ports are passed on, packed in order. Inactive ports are written with
            // silence because the callback never sees them.
            auto* port = static_cast<float*> (jack.portGetBuffer (outputPorts[(size_t) i], numFrames));
            if (activeOutputs[i])
                outputs[numActive++] = port;
            else if (port != nullptr)
                std::fill (port, port + numFrames, 0.0f);
        }

        // A block longer than the callback was prepared for comes between a new size and the
        // restart that follows it: silence, rather than a render beyond what was prepared.
        if (current != nullptr && (int) numFrames <= preparedBlockSize.load())
        {
            // For example, prepared for 256 frames, a 512-frame block after the server grows its
            // buffer is silent until handleAsyncUpdate restarts the callback with 512.
            readMidi (numFrames);
            current->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, numActive, (int) numFrames, {});
        }
        else
        {
            for (int i = 0; i < numActive; ++i)
                std::fill (outputs[i], outputs[i] + numFrames, 0.0f);
        }
        inProcess.store (false);
    }

    void readMidi (jack_nframes_t numFrames) noexcept
    {
        if (midiDestination == nullptr)
            return;
        // The destination is told a new block began even when the MIDI buffer cannot be had. Each
        // event keeps its frame offset within this block.
        midiDestination->beginBlock();
        auto* buffer = jack.portGetBuffer (midiPort, numFrames);
        if (buffer == nullptr)
            return;
        const auto count = jack.midiGetEventCount (buffer);
        for (uint32_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event {};
            // A nonzero return means the event could not be read, and it is skipped.
            if (jack.midiEventGet (&event, buffer, i) == 0)
                midiDestination->add (event.buffer, (int) event.size, (int) event.time);
        }
    }

    // The server's format changed, or it went away: handled on the message thread.
    void handleAsyncUpdate() override
    {
        if (serverGone.load())
        {
            // The client is dead, so it is not deactivated here. isActive is cleared directly and
            // the type is told through onServerGone.
            stop();
            isActive = false;
            if (onServerGone != nullptr)
                onServerGone();
            return;
        }

        // A new block size or rate: the callback is prepared again for it.
        if (auto* current = callback.load())
        {
            // After stop() the callback is null, so start() accepts the same callback and prepares
            // it again with the server's new size.
            stop();
            start (current);
        }
    }

    static int processCallback (jack_nframes_t numFrames, void* device)
    {
        static_cast<JackAudioDevice*> (device)->process (numFrames);
        return 0;
    }

    static int formatCallback (jack_nframes_t, void* device)
    {
        auto& self = *static_cast<JackAudioDevice*> (device);
        // With no callback running, nothing needs restarting: the next start() reads the size
        // afresh.
        if (self.callback.load() != nullptr)
            self.triggerAsyncUpdate();
        return 0;
    }

    static int xrunCallback (void* device)
    {
        static_cast<JackAudioDevice*> (device)->xruns.fetch_add (1);
        return 0;
    }

    static void shutdownCallback (jack_status_t, const char*, void* device)
    {
        auto& self = *static_cast<JackAudioDevice*> (device);
        // The flag is set before the update is queued, so handleAsyncUpdate takes the server-gone
        // branch, and from now on isAlive() keeps every call off the dead client.
        self.serverGone.store (true);
        self.triggerAsyncUpdate();
    }

    const JackLibrary& jack;
    DeviceMidi* const midiDestination;
    const std::function<void()> onServerGone;

    jack_client_t* client = nullptr;
    std::array<jack_port_t*, JackAudioDeviceType::numOutputs> outputPorts {};
    jack_port_t* midiPort = nullptr;
    juce::BigInteger activeOutputs;
    bool isActive = false;
    juce::String lastError;

    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> inProcess { false }, serverGone { false };
    std::atomic<int> preparedBlockSize { 0 }, xruns { 0 };
};
} // namespace

JackAudioDeviceType::JackAudioDeviceType (DeviceMidi* destination)
    : juce::AudioIODeviceType (typeName), midiDestination (destination)
{
}

JackAudioDeviceType::~JackAudioDeviceType()
{
    *alive = false;
}

bool JackAudioDeviceType::isLibraryInstalled()
{
    return JackLibrary::get() != nullptr;
}

void JackAudioDeviceType::scanForDevices()
{
    // Each scan starts from nothing: without libjack, inside the quiet period, or with no server
    // answering, the type lists no device and reports no server.
    scanned = true;
    serverRunning = false;
    outputNames.clear();

    // A server that has just said it is going away is still shutting down, and a client
    // joining it then can kill it before it tidies up (jackd dies of SIGPIPE, and its entry in
    // JACK's table of servers stays, which in time stops any new server from starting).
    const auto* jack = JackLibrary::get();
    if (jack == nullptr || juce::Time::getMillisecondCounterHiRes() < quietUntil)
        return;

    jack_status_t status {};
    // The probe uses its own client name and is closed at once; the app's own client is left out
    // of the list, so the app never offers itself as a destination.
    auto* probe = jack->clientOpen ("Morvantis Synth scan", JackNoStartServer, &status);
    if (probe == nullptr)
        return;

    serverRunning = true;
    for (const auto& [owner, ports] : audioInputsByClient (*jack, probe))
        if (owner != clientName)
            outputNames.add (owner);
    jack->clientClose (probe);

    // The server's own playback first: it is the sound card.
    const auto system = outputNames.indexOf ("system");
    // indexOf gives -1 when there is no "system" and 0 when it is already first; either way
    // nothing moves.
    if (system > 0)
        outputNames.move (system, 0);
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    jassert (scanned);
    // The type has outputs only, so input names are always empty.
    return wantInputNames ? juce::StringArray() : outputNames;
}

int JackAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    // Index 0 is the first listed client, which is "system" whenever the server has one.
    return forInput || outputNames.isEmpty() ? -1 : 0;
}

int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (device == nullptr || asInput)
        return -1;
    return outputNames.indexOf (device->getName());
}

juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String&)
{
    const auto* jack = JackLibrary::get();
    // Only a name from the last scan makes a device. The caller owns the device returned.
    if (jack == nullptr || ! outputNames.contains (outputDeviceName))
        return nullptr;

    return new JackAudioDevice (*jack, outputDeviceName, midiDestination,
                                [this, stillThere = std::weak_ptr<bool> (alive)]
                                {
                                    if (auto flag = stillThere.lock(); flag != nullptr && *flag)
                                        serverWentAway();
                                });
}

void JackAudioDeviceType::serverWentAway()
{
    // The next scan, made at once here, finds the quiet period running: it lists nothing and
    // reports no server, and scans keep doing so for 3000 ms.
    quietUntil = juce::Time::getMillisecondCounterHiRes() + shutdownMilliseconds;
    scanForDevices();
    callDeviceChangeListeners();
}

} // namespace morvantis
