#pragma once

#include "CosmicBackgroundView.h"
#include "FileManager.h"
#include "PluginInstallation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <thread>

namespace morvantis
{

/** The installer: its one window, and what the two buttons do.

    Everything here runs on the message thread; one install's file work runs on a
    thread of its own and hands its outcome back with MessageManager::callAsync.
*/
class MorvantisInstaller
{
public:
    enum class State { ready, installing, installed, failed };

    /** Where things are and how the window talks to the desktop; tests replace these. */
    struct Environment
    {
        FileManager* files = nullptr;
        juce::File resources;  // holds the two bundles and the icon
        juce::File home;
        std::function<void (const juce::String& title, const juce::String& message)> showAlert;
        std::function<void (const juce::File& folder)> openFolder;

        /** The real disk, the Resources folder beside the executable, the user's home. */
        static Environment system();
    };

    explicit MorvantisInstaller (Environment environment = Environment::system());
    ~MorvantisInstaller();

    juce::File componentsDirectory() const;
    juce::File vst3Directory() const;

    /** The install button: a staged install of both bundles in the background. */
    void install();

    /** Installs one bundle (any thread). */
    bool copyPluginFrom (const juce::File& source, const juce::File& targetFolder, std::string& error);

    /** The folder button: creates the plug-in folders and opens one of them. */
    void reveal();

    void showError (const juce::String& message);

    State getState() const noexcept { return state; }
    juce::DocumentWindow& getWindow() noexcept;
    juce::Component* findView (const juce::String& componentId) const;

    static constexpr int width = 640, height = 430;
    static constexpr const char* alertTitle = "Morvantis Synth could not be installed";

private:
    class Window;
    class Spinner;
    class FolderButton;
    class ReturnKey;
    class ButtonLook;
    class BackgroundDrag;

    void finishInstall (const InstallOutcome& outcome);
    platform::PluginFolders folders() const;

    Environment environment;
    State state = State::ready;

    std::unique_ptr<Window> window;
    CosmicBackgroundView* background = nullptr;
    juce::Label* status = nullptr;
    juce::TextButton* installButton = nullptr;
    Spinner* spinner = nullptr;
    std::unique_ptr<ReturnKey> returnKey;
    std::unique_ptr<ButtonLook> buttonLook;
    std::unique_ptr<BackgroundDrag> backgroundDrag;

    std::thread worker;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MorvantisInstaller)
    JUCE_DECLARE_NON_COPYABLE (MorvantisInstaller)
};

} // namespace morvantis
