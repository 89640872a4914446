// The Standalone app: JUCE's standalone window around the plug-in, with the product's
// title and icon, and a banner whenever no audio device is open. Its settings (audio
// and MIDI devices, the instrument's state, the window position) live where JUCE's own
// standalone app keeps them, ~/.config/Morvantis Synth.settings, so they carry over.
//
// On Linux it plays through JACK where a server runs (its own device type, with a MIDI port),
// and keeps every MIDI input enabled but those the player switched off.

#include "core/DeviceMidi.h"
#include "core/PluginProcessor.h"
#include "standalone/AudioDeviceNotice.h"
#include "standalone/MidiInputPolicy.h"
#include "standalone/SettingsFileCheck.h"

#if MORVANTIS_JACK
 #include "standalone/JackAudioDeviceType.h"
#endif

#include <MorvantisStandaloneAssets.h>

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace morvantis
{
namespace
{
constexpr juce::uint32 windowColour = 0xff060a1a;

/** Says on stdout which audio device the app plays through, whenever that changes: for
    whoever starts it from a terminal, and for the tests of the built app. */
class AudioDeviceReport : private juce::ChangeListener
{
public:
    explicit AudioDeviceReport (juce::AudioDeviceManager& manager) : deviceManager (manager)
    {
        deviceManager.addChangeListener (this);
        report();
    }

    ~AudioDeviceReport() override { deviceManager.removeChangeListener (this); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { report(); }

    void report()
    {
        juce::String line = "no audio device is open";
        if (deviceManager.getCurrentAudioDevice() == nullptr)
            line << ": " << AudioDeviceNotice::adviceFor (AudioDeviceNotice::lookAt (deviceManager));
        if (auto* device = deviceManager.getCurrentAudioDevice())
            line = "audio output \"" + device->getName() + "\" (" + device->getTypeName() + "), "
                 + juce::String (juce::roundToInt (device->getCurrentSampleRate())) + " Hz, "
                 + juce::String (device->getCurrentBufferSizeSamples()) + " samples";

        if (line != lastReported)
            std::cout << "Morvantis Synth: " << line << std::endl;
        lastReported = line;
    }

    juce::AudioDeviceManager& deviceManager;
    juce::String lastReported;
};

/** The app's devices beyond what JUCE's standalone holder does with them:
    - JACK: its device type is added; on a first run (no audio settings yet) a running JACK
      server is chosen over ALSA's default device, and a saved JACK setup is opened again. (The
      holder opens its devices inside its constructor, before a type can be added: a saved JACK
      setup is reopened here once the type exists.)
    - MIDI inputs: every input present is enabled, at the start and when one is plugged in,
      except those the player switched off in Audio Settings (kept in the settings by name).
    - The processor takes the JACK device's MIDI, also after "Reset to default state" makes a
      new one.
    Message thread. */
class DeviceSetup : private juce::Timer,
                    private juce::ChangeListener
{
public:
    DeviceSetup (juce::StandalonePluginHolder& pluginHolder, DeviceMidi& midiFromDevice)
        : holder (pluginHolder), deviceMidi (midiFromDevice)
    {
        auto* settings = holder.settings.get();
        const auto savedSetup = settings != nullptr ? settings->getXmlValue ("audioSetup") : nullptr;

       #if MORVANTIS_JACK
        auto jack = std::make_unique<JackAudioDeviceType> (&deviceMidi);
        jack->scanForDevices();
        const auto jackRunning = jack->isServerRunning();
        holder.deviceManager.addAudioDeviceType (std::move (jack));

        if (savedSetup == nullptr && jackRunning)
            holder.deviceManager.setCurrentAudioDeviceType (JackAudioDeviceType::typeName, true);
        else if (savedSetup != nullptr && savedSetup->getStringAttribute ("deviceType") == JackAudioDeviceType::typeName)
            holder.reloadAudioDeviceState (false, {}, nullptr);
       #endif

        if (settings != nullptr)
            midiInputs = MidiInputPolicy (juce::StringArray::fromLines (settings->getValue (switchedOffKey)));
        lookAtMidiInputs();
        attachProcessor();

        holder.deviceManager.addChangeListener (this);
        startTimer (1000);
    }

    ~DeviceSetup() override
    {
        stopTimer();
        holder.deviceManager.removeChangeListener (this);
    }

private:
    static constexpr const char* switchedOffKey = "midiInputsSwitchedOff";

    void timerCallback() override
    {
        lookAtMidiInputs();
        attachProcessor();
    }

    // The player's choices in Audio Settings reach us as change messages.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { lookAtMidiInputs(); }

    void lookAtMidiInputs()
    {
        auto& deviceManager = holder.deviceManager;
        const auto before = midiInputs.getSwitchedOff();
        midiInputs.update (juce::MidiInput::getAvailableDevices(),
                           [&] (const juce::String& id) { return deviceManager.isMidiInputDeviceEnabled (id); },
                           [&] (const juce::String& id)
                           {
                               deviceManager.setMidiInputDeviceEnabled (id, true);
                               return deviceManager.isMidiInputDeviceEnabled (id);
                           });

        if (midiInputs.getSwitchedOff() != before && holder.settings != nullptr)
            holder.settings->setValue (switchedOffKey, midiInputs.getSwitchedOff().joinIntoString ("\n"));
    }

    void attachProcessor()
    {
        if (holder.processor.get() == attached)
            return;
        attached = holder.processor.get();
        if (auto* synth = dynamic_cast<MorvantisSynthAudioProcessor*> (attached))
            synth->setDeviceMidi (&deviceMidi);
    }

    juce::StandalonePluginHolder& holder;
    DeviceMidi& deviceMidi;
    MidiInputPolicy midiInputs;
    juce::AudioProcessor* attached = nullptr;
};

class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings, DeviceMidi& deviceMidi)
        : juce::StandaloneFilterWindow (title, juce::Colour (windowColour), settings, false),
          devices (*pluginHolder, deviceMidi),
          notice (pluginHolder->deviceManager, [this] { pluginHolder->showAudioSettingsDialog(); }),
          deviceReport (pluginHolder->deviceManager)
    {
        setIcon (icon);
        juce::Component::addChildComponent (notice);
        resized();
    }

    /** Gives the desktop window (taskbar, window switcher) the product's icon whenever the
        window gets one, which is when it goes on the desktop. */
    void parentHierarchyChanged() override
    {
        juce::StandaloneFilterWindow::parentHierarchyChanged();
        if (auto* peer = getPeer())
            peer->setIcon (icon);
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        // Across the top of the instrument, over the editor's title, while it shows.
        if (auto* content = getContentComponent())
            notice.setBounds (content->getBounds().withHeight (AudioDeviceNotice::height));
        notice.toFront (false);
    }

private:
    const juce::Image icon = juce::ImageCache::getFromMemory (MorvantisStandaloneAssets::MorvantisSynth_png,
                                                              MorvantisStandaloneAssets::MorvantisSynth_pngSize);
    DeviceSetup devices; // before the banner and the report: they see the devices it chose
    AudioDeviceNotice notice;
    AudioDeviceReport deviceReport;
};

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif

        // JUCE reads the file with its own XML reader when the settings are first asked for.
        if (! setAsideDamagedSettingsFile (options.getDefaultFile()))
            options.folderName = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<StandaloneWindow> (getApplicationName(), properties.getUserSettings(), deviceMidi);
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    DeviceMidi deviceMidi; // outlives the window: the audio device writes to it until it closes
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace
} // namespace morvantis

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new morvantis::StandaloneApp();
}
