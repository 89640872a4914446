#include "standalone/AudioDeviceNotice.h"

namespace morvantis
{
namespace
{
bool anyDeviceListed (juce::AudioDeviceManager& deviceManager)
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        if (! type->getDeviceNames (false).isEmpty())
            return true;
    }
    return false;
}
} // namespace

AudioDeviceNotice::AudioDeviceNotice (juce::AudioDeviceManager& manager, std::function<void()> openSettings)
    : deviceManager (manager)
{
    settingsButton.onClick = std::move (openSettings);
    settingsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a2a1a));
    settingsButton.setColour (juce::TextButton::textColourOffId, juce::Colour (accentColour));
    addAndMakeVisible (settingsButton);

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
        headline = advice = {};
        setVisible (false);
        return;
    }

    // Listing the devices tells "nothing there" apart from "there but could not be opened".
    headline = "No audio device is open: Morvantis Synth is silent.";
    advice = anyDeviceListed (deviceManager)
               ? "The sound card may be in use by another program. Close it, or pick another device in Audio Settings."
               : "No sound card was found and JACK is not running. Start JACK or connect a device, then open Audio Settings.";
    setVisible (true);
    repaint();
}

void AudioDeviceNotice::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
    g.setColour (juce::Colour (accentColour));
    g.fillRect (getLocalBounds().removeFromLeft (4));

    auto text = getLocalBounds().withTrimmedLeft (14).withTrimmedRight (settingsButton.getWidth() + 20).reduced (0, 5);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawFittedText (headline, text.removeFromTop (text.getHeight() / 2), juce::Justification::centredLeft, 1, 0.8f);
    g.setColour (juce::Colour (0xffe8dccb));
    g.setFont (juce::Font (12.0f, juce::Font::plain));
    g.drawFittedText (advice, text, juce::Justification::centredLeft, 1, 0.7f);
}

void AudioDeviceNotice::resized()
{
    settingsButton.setBounds (getLocalBounds().removeFromRight (140).reduced (10, 9));
}

} // namespace morvantis
