// Morvantis Synth Installer.
//   "Morvantis Synth Installer"            the window
//   "Morvantis Synth Installer" --install  the same install without a window, for scripts:
//                                          prints the outcome, exits 0 on success, 1 on failure

#include "MorvantisInstaller.h"

#include <iostream>

namespace
{
// The windowed mode: the application only owns the installer, which builds and shows its window
// when it is constructed. shutdown destroys it, and that waits for any running install thread.
class InstallerApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Morvantis Synth Installer"; }
    const juce::String getApplicationVersion() override { return "0.2"; }
    // A second launch while one instance is running is not started as a separate instance.
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String&) override { installer = std::make_unique<morvantis::MorvantisInstaller>(); }
    void shutdown() override { installer.reset(); }

private:
    std::unique_ptr<morvantis::MorvantisInstaller> installer;
};

// Runs the same bundle check and staged install as the install button, but synchronously on the
// calling thread, and reports through the standard streams. It returns the process exit code.
int installWithoutWindow()
{
    using namespace morvantis;
    const auto environment = MorvantisInstaller::Environment::system();
    const FileManager::Path resources = environment.resources.getFullPathName().toStdString();

    // Checking first means an installer with a missing bundle exits 1 before any plug-in folder is
    // created.
    if (! PluginInstallation::bundlesPresent (*environment.files, resources))
    {
        std::cerr << MorvantisInstaller::alertTitle << ": " << platform::texts.missingBundle << '\n';
        return 1;
    }

    const auto folders = platform::pluginFoldersUnder (environment.home.getFullPathName().toStdString());
    const auto outcome = PluginInstallation::installBundles (*environment.files, resources, folders);
    if (! outcome.succeeded)
    {
        // An empty error text is replaced, so the message never ends at the colon.
        std::cerr << MorvantisInstaller::alertTitle << ": "
                  << (outcome.error.empty() ? "An unknown error occurred while installing." : outcome.error) << '\n';
        return 1;
    }

    std::cout << "Installed " << platform::instrumentBundleName << " into " << folders.instrumentFolder.string() << " and "
              << platform::vst3BundleName << " into " << folders.vst3Folder.string() << ".\n"
              << "Installed. Restart or rescan your DAW, then select Morvantis Synth as an instrument.\n";
    return 0;
}
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new InstallerApplication(); }

int main (int argc, char* argv[])
{
    // An argument equal to --install selects the script mode wherever it appears, and the JUCE
    // application is then never created.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--install")
            return installWithoutWindow();

    // Set here because main is written out by hand: JUCEApplicationBase::main creates the
    // application through this function.
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
