// The Standalone app: JUCE's standalone window around the plug-in, with the product's
// title and icon, and a banner whenever no audio device is open. Its settings (audio
// and MIDI devices, the instrument's state, the window position) live where JUCE's own
// standalone app keeps them, ~/.config/Morvantis Synth.settings, so they carry over.

#include "standalone/AudioDeviceNotice.h"
#include "standalone/SettingsFileCheck.h"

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

class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title, juce::Colour (windowColour), settings, false),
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
        window = std::make_unique<StandaloneWindow> (getApplicationName(), properties.getUserSettings());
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
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace
} // namespace morvantis

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new morvantis::StandaloneApp();
}
