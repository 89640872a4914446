/*
 * Shows a banner while the device manager has no open audio device, and says why. Each change
 * notification from the device manager runs update(). It hides the banner when a device is open.
 * Otherwise it builds the advice by rescanning every device type through lookAt() and picking a
 * sentence with adviceFor(). paint() and resized() lay out the two text lines beside the settings
 * button.
 */
#include "standalone/AudioDeviceNotice.h"

#if MORVANTIS_JACK
 #include "standalone/JackAudioDeviceType.h"
#endif

namespace morvantis
{
AudioDeviceNotice::Machine AudioDeviceNotice::lookAt (juce::AudioDeviceManager& deviceManager)
{
    AudioDeviceNotice::Machine machine;
   #if MORVANTIS_JACK
    machine.jackInstalled = JackAudioDeviceType::isLibraryInstalled();
   #endif
    // Every type rescans here, so the advice reflects the machine as it is now rather than as it
    // was at the last scan.
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
       #if MORVANTIS_JACK
        if (auto* jack = dynamic_cast<JackAudioDeviceType*> (type))
        {
            machine.jackRunning = jack->isServerRunning();
            // JACK's clients are not sound cards, so the JACK type only ever sets jackRunning and
            // never soundCardListed.
            continue;
        }
       #endif
        if (! type->getDeviceNames (false).isEmpty())
            machine.soundCardListed = true;
    }
    return machine;
}

juce::String AudioDeviceNotice::adviceFor (Machine machine)
{
    // A running server comes first: the remedy is then to choose JACK, whatever sound cards are
    // also listed.
    if (machine.jackRunning)
        return "A JACK server is running, but the app could not join it. Choose JACK in Audio Settings.";

    if (machine.soundCardListed)
        return machine.jackInstalled
                 ? "The sound card may be in use by another program, and no JACK server is running. Start JACK, close that program, or pick another device in Audio Settings."
                 : "The sound card may be in use by another program. Close it, or pick another device in Audio Settings.";

    return machine.jackInstalled
             ? "No sound card was found and no JACK server is running. Start JACK (or PipeWire) or connect a device, then open Audio Settings."
             : "No sound card was found, and JACK is not installed. Connect a device, or install JACK, then open Audio Settings.";
}

AudioDeviceNotice::AudioDeviceNotice (juce::AudioDeviceManager& manager, std::function<void()> openSettings)
    : deviceManager (manager)
{
    settingsButton.onClick = std::move (openSettings);
    settingsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a2a1a));
    settingsButton.setColour (juce::TextButton::textColourOffId, juce::Colour (accentColour));
    addAndMakeVisible (settingsButton);

    // The listener is registered before the first update(), so the banner is right from
    // construction and follows every later change.
    deviceManager.addChangeListener (this);
    update();
}

AudioDeviceNotice::~AudioDeviceNotice()
{
    deviceManager.removeChangeListener (this);
}

void AudioDeviceNotice::changeListenerCallback (juce::ChangeBroadcaster*)
{
    update();
}

void AudioDeviceNotice::update()
{
    if (deviceManager.getCurrentAudioDevice() != nullptr)
    {
        // Both lines are cleared so that getHeadline() and getAdvice() return empty while a device
        // is open.
        headline = advice = {};
        setVisible (false);
        return;
    }

    // Listing the devices tells "nothing there" apart from "there but could not be opened".
    headline = "No audio device is open: Morvantis Synth is silent.";
    advice = adviceFor (lookAt (deviceManager));
    setVisible (true);
    repaint();
}

void AudioDeviceNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (accentColour));
    g.fillRect (getLocalBounds().removeFromLeft (4));

    // The text sits right of the 4-pixel stripe and left of the button with a 20-pixel gap, inset
    // 5 pixels top and bottom. The upper half takes the headline and the lower half the advice.
    auto text = getLocalBounds().withTrimmedLeft (14).withTrimmedRight (settingsButton.getWidth() + 20).reduced (0, 5);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawFittedText (headline, text.removeFromTop (text.getHeight() / 2), juce::Justification::centredLeft, 1, 0.8f);
    g.setColour (juce::Colour (0xffe8dccb));
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawFittedText (advice, text, juce::Justification::centredLeft, 1, 0.7f);
}

void AudioDeviceNotice::resized()
{
    // At the banner's height of 46, the button is 140 - 20 = 120 pixels wide and 46 - 18 = 28
    // pixels tall, matching the 140 pixels paint() keeps clear.
    settingsButton.setBounds (getLocalBounds().removeFromRight (140).reduced (10, 9));
}

} // namespace morvantis
