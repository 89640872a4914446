#pragma once

#include "core/DeviceMidi.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace morvantis
{

struct JackLibrary;

/** The Standalone app's JACK audio device type, "JACK": the app as one JACK client,
    "Morvantis Synth", with two audio outputs (out_1, out_2) and a MIDI input (midi_in).

    The MIDI port is read in the same JACK cycle as the outputs are written: its events reach
    the instrument through the DeviceMidi given here, at their frames within the block. The
    sample rate and block size are the server's, and the device follows the server when they
    change. The "devices" are the JACK clients that take audio (a server's "system" playback
    first); opening one connects the app's outputs to its first ports.

    libjack is loaded at run time (JackLibrary): without it, or without a running server, the
    type lists no device. Message thread, except the process callback on JACK's thread.
*/
class JackAudioDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "JACK";
    static constexpr const char* clientName = "Morvantis Synth";
    static constexpr const char* midiPortName = "midi_in";
    static constexpr int numOutputs = 2;

    /** @param midiDestination  where the devices' MIDI goes; must outlive this type's devices */
    explicit JackAudioDeviceType (DeviceMidi* midiDestination);
    ~JackAudioDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** Whether libjack could be loaded on this machine. */
    static bool isLibraryInstalled();

    /** Whether a JACK server answered the last scan (the one JACK_DEFAULT_SERVER names). */
    bool isServerRunning() const noexcept { return serverRunning; }

private:
    /** A device saw its server go: scan again and let the device manager know, which closes
        the device and falls back to what it can open. */
    void serverWentAway();

    static constexpr double shutdownMilliseconds = 3000.0; // no scan may reach a server for this long after it went

    DeviceMidi* const midiDestination;
    juce::StringArray outputNames;
    double quietUntil = 0.0;
    bool scanned = false, serverRunning = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDeviceType)
};

} // namespace morvantis
