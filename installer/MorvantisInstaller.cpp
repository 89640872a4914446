/*
 * Builds and drives the installer window. The constructor lays out the icon, labels, install
 * button, folder button and spinner on a CosmicBackgroundView and hands that view to a fixed-size
 * window with a native title bar. The install button calls install(), which checks the bundles,
 * puts the view into its busy state and starts a worker thread that runs
 * PluginInstallation::installBundles. The thread posts its outcome back to the message thread,
 * where finishInstall moves the state from installing to installed or failed. All disk and desktop
 * access goes through the Environment, so the same state changes can run against another file
 * manager, alert or folder opener.
 */
#include "MorvantisInstaller.h"

namespace morvantis
{
namespace
{
juce::Colour rgba (float r, float g, float b, float a)
{
    return juce::Colour::fromFloatRGBA (r, g, b, a);
}

/** A frame given with its origin at the bottom-left of the content, as the design is drawn. */
juce::Rectangle<int> fromBottomLeft (int x, int y, int w, int h)
{
    // Flips the y axis. With height 430, the install button's frame (202, 88, 236, 37) gets a top
    // of 430 - 88 - 37 = 305, so its bottom edge sits 88 pixels above the bottom of the content.
    return { x, MorvantisInstaller::height - y - h, w, h };
}

// The platform texts contain non-ASCII characters such as the bullet and the ellipsis. Reading
// them as UTF-8, rather than through juce::String's plain narrow-string conversion, keeps each of
// these as one character.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const char* const installTitle = "INSTALL MORVANTIS SYNTH";
const char* const installedTitle = u8"INSTALLED \u2713";
const char* const installedStatus = "Installed. Restart or rescan your DAW, then select Morvantis Synth as an instrument.";
const char* const unknownError = "An unknown error occurred while installing.";
} // namespace

/** The top-level window: closing it ends the application. */
class MorvantisInstaller::Window : public juce::DocumentWindow
{
public:
    // Only a close button is offered, and the size is fixed, so the layout's fixed 640 by 430
    // coordinates always match the window.
    Window() : juce::DocumentWindow ("Morvantis Synth Installer", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setResizable (false, false);
    }

    // Closing asks the application to quit instead of only hiding the window; the application's
    // shutdown then destroys the installer.
    void closeButtonPressed() override
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
};

/** A small spinning wheel, shown only while it spins. */
class MorvantisInstaller::Spinner : public juce::Component, private juce::Timer
{
public:
    // The look-and-feel takes the animation's phase from the clock, so the timer only has to
    // trigger a repaint 30 times a second.
    void start() { setVisible (true); startTimerHz (30); }
    void stop() { stopTimer(); setVisible (false); }
    bool isSpinning() const { return isTimerRunning(); }

    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawSpinningWaitAnimation (g, rgba (0.33f, 0.82f, 1.0f, 1.0f), 0, 0, getWidth(), getHeight());
    }

private:
    void timerCallback() override { repaint(); }
};

/** The install button's bold 12-point title. */
class MorvantisInstaller::ButtonLook : public juce::LookAndFeel_V4
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int) override
    {
        return juce::Font().withPointHeight (12.0f).boldened();
    }
};

/** Return presses the install button, as the window's default button. */
class MorvantisInstaller::ReturnKey : public juce::KeyListener
{
public:
    explicit ReturnKey (juce::Button& buttonToPress) : button (buttonToPress) {}

    // Other keys, and Return while the button is disabled (during an install and after a
    // successful one), return false, so the key goes on to other listeners.
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (! key.isKeyCode (juce::KeyPress::returnKey) || ! button.isEnabled())
            return false;
        button.triggerClick();
        return true;
    }

private:
    juce::Button& button;
};

/** Dragging the background moves the window, as its title bar would. */
class MorvantisInstaller::BackgroundDrag : public juce::MouseListener
{
public:
    explicit BackgroundDrag (juce::Component& windowToMove) : window (windowToMove) {}

    // Only events that started on the background itself begin a drag. Labels do not intercept
    // clicks, so pressing on a text drags the window too, while the buttons take their own clicks.
    void mouseDown (const juce::MouseEvent& event) override
    {
        if (event.eventComponent == event.originalComponent)
            dragger.startDraggingComponent (&window, event.getEventRelativeTo (&window));
    }

    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (event.eventComponent == event.originalComponent)
            dragger.dragComponent (&window, event.getEventRelativeTo (&window), nullptr);
    }

private:
    juce::Component& window;
    juce::ComponentDragger dragger;
};

/** A borderless text button, tinted like a link. */
class MorvantisInstaller::FolderButton : public juce::Button
{
public:
    FolderButton() : juce::Button ("Show plug-in folders") {}

    // highlighted is true while the mouse hovers over the button, and down while it is pressed.
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto tint = rgba (0.33f, 0.82f, 1.0f, 1.0f);
        g.setColour (down ? tint.darker (0.3f) : highlighted ? tint.brighter (0.3f) : tint);
        g.setFont (juce::Font().withPointHeight (11.0f));
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred);
    }
};

MorvantisInstaller::Environment MorvantisInstaller::Environment::system()
{
    // Environment keeps only a raw pointer to its file manager. A function-local static lives
    // until the program exits and is shared by every call, so that pointer stays valid.
    static SystemFileManager disk;
    Environment environment;
    environment.files = &disk;
    // Looked up as a folder named Resources in the same directory as the executable file.
    environment.resources = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources");
    environment.home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Asynchronous, so the caller returns at once and the box appears from the message loop.
    environment.showAlert = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };
    // Opens the folder with the system's default handler for it.
    environment.openFolder = [] (const juce::File& folder) { folder.startAsProcess(); };
    return environment;
}

MorvantisInstaller::MorvantisInstaller (Environment env)
    : environment (std::move (env)), window (std::make_unique<Window>())
{
    // The content is held by the unique_ptr until setContentOwned takes it. background stays a
    // non-owning pointer to it.
    auto content = std::make_unique<CosmicBackgroundView>();
    background = content.get();
    content->setSize (width, height);

    // Labels are allocated with new and owned by the background; the destructor frees them with
    // deleteAllChildren. They ignore clicks so the background drag works over text, and the ID
    // lets findView find them.
    const auto addLabel = [this] (const juce::String& id, const juce::String& text, juce::Font font,
                                  juce::Colour colour, juce::Rectangle<int> frame)
    {
        auto* label = new juce::Label (id, text);
        label->setComponentID (id);
        label->setFont (font);
        label->setColour (juce::Label::textColourId, colour);
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (false, false);
        label->setBounds (frame);
        background->addAndMakeVisible (label);
        return label;
    };

    auto* icon = new juce::ImageComponent ("icon");
    icon->setComponentID ("icon");
    // A missing or unreadable icon file gives a null image: the icon area stays empty, and
    // installing is not affected.
    icon->setImage (juce::ImageFileFormat::loadFrom (environment.resources.getChildFile ("MorvantisSynth.png")),
                    juce::RectanglePlacement::centred);
    icon->setBounds (fromBottomLeft (258, 255, 124, 124));
    background->addAndMakeVisible (icon);

    addLabel ("title", "M O R V A N T I S   S Y N T H", juce::Font().withPointHeight (20.0f).boldened(),
              rgba (0.86f, 0.93f, 1.0f, 1.0f), fromBottomLeft (40, 220, 560, 28));
    addLabel ("version", utf8 (platform::texts.versionLine),
              juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain).withPointHeight (10.0f),
              rgba (0.3f, 0.83f, 1.0f, 0.9f), fromBottomLeft (40, 195, 560, 18));
    addLabel ("description", utf8 (platform::texts.description), juce::Font().withPointHeight (13.0f),
              rgba (0.72f, 0.8f, 0.94f, 1.0f), fromBottomLeft (100, 139, 440, 40));

    // Kept as a non-owning pointer for later text and enabled-state changes. The background frees
    // it with its other children.
    installButton = new juce::TextButton (installTitle);
    installButton->setComponentID ("install");
    installButton->setColour (juce::TextButton::buttonColourId, rgba (0.39f, 0.2f, 0.92f, 1.0f));
    installButton->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    installButton->setBounds (fromBottomLeft (202, 88, 236, 37));
    // The look must outlive the button, so the destructor clears the button's look before the
    // children are deleted.
    buttonLook = std::make_unique<ButtonLook>();
    installButton->setLookAndFeel (buttonLook.get());
    installButton->onClick = [this] { install(); };
    background->addAndMakeVisible (installButton);

    auto* folderButton = new FolderButton();
    folderButton->setComponentID ("folders");
    folderButton->setBounds (fromBottomLeft (231, 56, 178, 22));
    folderButton->onClick = [this] { reveal(); };
    background->addAndMakeVisible (folderButton);

    status = addLabel ("status", utf8 (platform::texts.ready), juce::Font().withPointHeight (10.5f),
                       juce::Colour::fromFloatRGBA (0.72f, 0.72f, 0.72f, 1.0f), fromBottomLeft (70, 20, 500, 18));

    // addChildComponent adds the spinner hidden; Spinner::start makes it visible.
    spinner = new Spinner();
    spinner->setComponentID ("spinner");
    spinner->setBounds (fromBottomLeft (578, 21, 16, 16));
    spinner->setVisible (false);
    background->addChildComponent (spinner);

    // The background takes the keyboard, so Return reaches the install button wherever focus was.
    returnKey = std::make_unique<ReturnKey> (*installButton);
    background->addKeyListener (returnKey.get());
    // A drag moves the whole window, not just the content inside it.
    backgroundDrag = std::make_unique<BackgroundDrag> (*window);
    background->addMouseListener (backgroundDrag.get(), false);
    background->setWantsKeyboardFocus (true);

    // The second argument makes the window take the content's size.
    window->setContentOwned (content.release(), true);
    window->centreWithSize (width, height);
    window->setVisible (true);
    window->toFront (true);
    // Done after the window is shown, because focus only goes to a component that is showing.
    background->grabKeyboardFocus();
}

MorvantisInstaller::~MorvantisInstaller()
{
    // The worker only works on files and posts its outcome. Joining blocks until a running install
    // has finished, so quitting mid-install waits for the copy to end.
    if (worker.joinable())
        worker.join();

    // Member destructors run after this body, and they destroy the key listener, the mouse
    // listener and the button look before the window, which owns the background. Detaching them
    // here keeps the background from referring to freed objects.
    if (background != nullptr)
    {
        background->removeKeyListener (returnKey.get());
        background->removeMouseListener (backgroundDrag.get());
        installButton->setLookAndFeel (nullptr);
        // Frees the children allocated with new, which leaves the window to delete an empty
        // background.
        background->deleteAllChildren();
    }
}

juce::DocumentWindow& MorvantisInstaller::getWindow() noexcept
{
    return *window;
}

juce::Component* MorvantisInstaller::findView (const juce::String& componentId) const
{
    // Searches only the background's direct children, for IDs such as "install", "status" or
    // "spinner", and returns nullptr when none matches.
    return background->findChildWithID (componentId);
}

platform::PluginFolders MorvantisInstaller::folders() const
{
    // Derived from the home folder on each call; nothing is cached.
    return platform::pluginFoldersUnder (environment.home.getFullPathName().toStdString());
}

juce::File MorvantisInstaller::componentsDirectory() const
{
    // This is the instrument folder on every platform.
    return juce::File (folders().instrumentFolder.string());
}

juce::File MorvantisInstaller::vst3Directory() const
{
    return juce::File (folders().vst3Folder.string());
}

bool MorvantisInstaller::copyPluginFrom (const juce::File& source, const juce::File& targetFolder, std::string& error)
{
    // Blocking: the copy runs on the calling thread.
    return PluginInstallation::copyPluginFrom (*environment.files, source.getFullPathName().toStdString(),
                                               targetFolder.getFullPathName().toStdString(), error);
}

void MorvantisInstaller::install()
{
    // A click or Return while installing, or after a success, does nothing. From the ready or
    // failed state an install starts again.
    if (state == State::installing || state == State::installed)
        return;

    const FileManager::Path resources = environment.resources.getFullPathName().toStdString();
    // Checked before any state change, so a missing bundle only raises an alert and leaves the
    // button enabled.
    if (! PluginInstallation::bundlesPresent (*environment.files, resources))
    {
        showError (utf8 (platform::texts.missingBundle));
        return;
    }

    state = State::installing;
    installButton->setEnabled (false);
    spinner->start();
    status->setText (utf8 (platform::texts.installing), juce::dontSendNotification);

    // A std::thread that is still joinable must be joined before it is assigned, or the program
    // terminates. The earlier worker's outcome has already been handled, so this join returns at
    // once.
    if (worker.joinable())
        worker.join(); // the previous, failed attempt has long finished

    // The thread captures the file-manager pointer and copies of the paths, never this. The weak
    // reference is only used in the posted callback on the message thread, and if the installer no
    // longer exists there the outcome is dropped.
    worker = std::thread ([self = juce::WeakReference<MorvantisInstaller> (this), files = environment.files,
                           resources, folders = folders()]
    {
        const auto outcome = PluginInstallation::installBundles (*files, resources, folders);
        juce::MessageManager::callAsync ([self, outcome]
        {
            if (auto* installer = self.get())
                installer->finishInstall (outcome);
        });
    });
}

void MorvantisInstaller::finishInstall (const InstallOutcome& outcome)
{
    // Runs on the message thread through callAsync.
    spinner->stop();

    // On success the button stays disabled for good, showing the installed title.
    if (outcome.succeeded)
    {
        state = State::installed;
        installButton->setButtonText (utf8 (installedTitle));
        status->setText (installedStatus, juce::dontSendNotification);
        return;
    }

    state = State::failed;
    // Re-enabled so the user can try again; install() accepts the failed state.
    installButton->setEnabled (true);
    // An empty error gets the generic text; a non-empty one is read as UTF-8.
    showError (outcome.error.empty() ? juce::String (unknownError) : juce::String::fromUTF8 (outcome.error.c_str()));
}

void MorvantisInstaller::reveal()
{
    // All three folders are created so the shown one exists. Creation errors are ignored, and the
    // folder is opened either way.
    const auto pluginFolders = folders();
    std::string ignored;
    for (const auto& folder : { pluginFolders.instrumentFolder, pluginFolders.vst3Folder, pluginFolders.shownFolder })
        environment.files->createDirectories (folder, ignored);

    environment.openFolder (juce::File (pluginFolders.shownFolder.string()));
}

void MorvantisInstaller::showError (const juce::String& message)
{
    // Goes through the Environment, so another Environment can take the alerts instead of the
    // desktop.
    environment.showAlert (alertTitle, message);
}

} // namespace morvantis
