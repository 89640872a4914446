#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace morvantis
{

/** The Standalone app's banner for a machine where no audio device is open (no JACK server
    running, the sound card missing or held by another program): without it the app would
    look ready and stay silent.

    It shows itself while the device manager has no open device and hides as soon as one
    opens, whether from the settings dialog or anywhere else. Message thread only.
*/
class AudioDeviceNotice : public juce::Component,
                          private juce::ChangeListener
{
public:
    /** @param openSettings  opens the app's audio settings, for the banner's button */
    AudioDeviceNotice (juce::AudioDeviceManager& deviceManager, std::function<void()> openSettings);
    ~AudioDeviceNotice() override;

    static constexpr int height = 46;

    /** What the banner's advice rests on: the machine's audio as the app finds it. */
    struct Machine
    {
        bool jackInstalled = false; // libjack can be loaded
        bool jackRunning = false;   // a JACK server (jackd, or PipeWire's) answered
        bool soundCardListed = false; // a device other than JACK is listed (it may not open)
    };

    /** The machine as the device manager's types find it (each type scans again). */
    static Machine lookAt (juce::AudioDeviceManager& deviceManager);

    /** The advice line for a machine where no device could be opened. */
    static juce::String adviceFor (Machine machine);

    /** The banner's two lines, as shown; empty while a device is open. */
    juce::String getHeadline() const { return headline; }
    juce::String getAdvice() const { return advice; }

    juce::TextButton settingsButton { "Audio Settings..." };

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr juce::uint32 backgroundColour = 0xf2281826, accentColour = 0xffffb454;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void update();

    juce::AudioDeviceManager& deviceManager;
    juce::String headline, advice;
};

} // namespace morvantis
