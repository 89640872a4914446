// The installer window under a private X server, with a scratch home folder.

#include "MorvantisInstaller.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace morvantis::test
{
namespace
{
namespace fs = std::filesystem;

struct InstallerWindow : ::testing::Test
{
    // The temporary file's path is used as a folder, not a file: every test file and folder is
    // created under it, and TearDown removes it recursively.
    juce::TemporaryFile scratch;
    juce::File root = scratch.getFile();
    SystemFileManager disk;
    std::vector<std::pair<juce::String, juce::String>> alerts;
    std::vector<juce::File> opened;
    std::unique_ptr<MorvantisInstaller> installer;

    void SetUp() override
    {
        // Each bundle gets a placeholder binary, so the installer finds both bundles under
        // Resources. AMissingBundleIsReportedAndNothingChanges deletes one of them again.
        for (const char* name : { platform::instrumentBundleName, platform::vst3BundleName })
            root.getChildFile ("Resources").getChildFile (name).getChildFile ("Contents/binary.so").create();
        root.getChildFile ("home").createDirectory();
    }

    void TearDown() override
    {
        // The installer is destroyed before its folders are deleted, so its window is gone before
        // the resources and home it was given disappear.
        installer.reset();
        root.deleteRecursively();
    }

    void open()
    {
        MorvantisInstaller::Environment environment;
        environment.files = &disk;
        environment.resources = root.getChildFile ("Resources");
        environment.home = root.getChildFile ("home");
        // The alert and folder callbacks record their arguments instead of showing a dialog or
        // opening a file manager, so the tests can check what would have been shown or opened.
        environment.showAlert = [this] (const juce::String& title, const juce::String& message) { alerts.emplace_back (title, message); };
        environment.openFolder = [this] (const juce::File& folder) { opened.push_back (folder); };
        installer = std::make_unique<MorvantisInstaller> (environment);
    }

    // Runs the message loop until the installer reaches the given state. The tests assert on the
    // result of pumpMessagesUntil, so a state that is never reached fails the test instead of
    // hanging it.
    bool waitFor (MorvantisInstaller::State state)
    {
        return pumpMessagesUntil ([&] { return installer->getState() == state; });
    }

    // Views are looked up by the same ids that OpensWithItsLayout lists.
    juce::TextButton& installButton() { return *dynamic_cast<juce::TextButton*> (installer->findView ("install")); }
    juce::String statusText() { return dynamic_cast<juce::Label*> (installer->findView ("status"))->getText(); }
};
} // namespace

// The content component is 640 by 430, the height that the bottom-left frames below are flipped
// against.
TEST_F (InstallerWindow, OpensWithItsLayout)
{
    open();
    auto& window = installer->getWindow();
    EXPECT_EQ (window.getName(), "Morvantis Synth Installer");
    ASSERT_NE (window.getContentComponent(), nullptr);
    EXPECT_EQ (window.getContentComponent()->getWidth(), 640);
    EXPECT_EQ (window.getContentComponent()->getHeight(), 430);
    EXPECT_FALSE (window.isResizable());

    // The design's frames have their origin at the bottom-left: (x, 430 - y - h, w, h).
    struct Case { const char* id; juce::Rectangle<int> bounds; const char* text; };
    // For example, the icon's 51 here is 430 - 255 - 124, so its design frame has y 255 and height
    // 124.
    const Case cases[] {
        { "icon", { 258, 51, 124, 124 }, nullptr },
        { "title", { 40, 182, 560, 28 }, "M O R V A N T I S   S Y N T H" },
        { "version", { 40, 217, 560, 18 }, "COSMIC LV2 + VST3 INSTALLER  \xe2\x80\xa2  VERSION 0.2" },
        { "description", { 100, 251, 440, 40 }, "Install all 114 Morvantis Synth presets and the space reverb engine for Ardour, "
                                                "Bitwig Studio, Reaper, Qtractor, Carla and other Linux hosts." },
        { "install", { 202, 305, 236, 37 }, "INSTALL MORVANTIS SYNTH" },
        { "folders", { 231, 352, 178, 22 }, "Show plug-in folders" },
        { "status", { 70, 392, 500, 18 }, "Ready to install LV2 and VST3 into your user plug-in folders." },
        { "spinner", { 578, 393, 16, 16 }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* view = installer->findView (c.id);
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->getBounds(), c.bounds);
        // Views without text, the icon and the spinner, are checked only for their bounds.
        if (c.text == nullptr)
            continue;
        // The text is compared as a label's text or a button's text, whichever the view turns out
        // to be; a view that is neither gets no text check.
        if (auto* label = dynamic_cast<juce::Label*> (view))
        {
            EXPECT_EQ (label->getText(), juce::String::fromUTF8 (c.text));
        }
        else if (auto* button = dynamic_cast<juce::Button*> (view))
        {
            EXPECT_EQ (button->getButtonText(), juce::String::fromUTF8 (c.text));
        }
    }
    EXPECT_FALSE (installer->findView ("spinner")->isVisible());
    EXPECT_TRUE (installButton().isEnabled());
}

TEST_F (InstallerWindow, InstallsBothBundlesThenStaysInstalled)
{
    open();
    installer->install();
    EXPECT_EQ (installer->getState(), MorvantisInstaller::State::installing); // until the message loop hears back
    // The button, spinner and status text change at once inside install(), before any message is
    // pumped.
    EXPECT_FALSE (installButton().isEnabled());
    EXPECT_TRUE (installer->findView ("spinner")->isVisible());
    EXPECT_EQ (statusText(), juce::String::fromUTF8 ("Installing LV2 and VST3 plug-ins\xe2\x80\xa6"));

    // The work finishes on the message loop, so the messages are pumped until the installed state
    // is reached.
    ASSERT_TRUE (waitFor (MorvantisInstaller::State::installed));
    EXPECT_EQ (installButton().getButtonText(), juce::String::fromUTF8 ("INSTALLED \xe2\x9c\x93"));
    EXPECT_FALSE (installButton().isEnabled());
    EXPECT_EQ (statusText(), "Installed. Restart or rescan your DAW, then select Morvantis Synth as an instrument.");
    EXPECT_FALSE (installer->findView ("spinner")->isVisible());
    EXPECT_TRUE (alerts.empty());
    // The VST3 bundle goes to the installer's own VST3 folder with its binary inside, and the
    // instrument bundle goes to its components folder.
    EXPECT_TRUE (installer->vst3Directory().getChildFile (platform::vst3BundleName).getChildFile ("Contents/binary.so").existsAsFile());
    EXPECT_TRUE (installer->componentsDirectory().getChildFile (platform::instrumentBundleName).isDirectory());
}

TEST_F (InstallerWindow, ReturnPressesTheInstallButton)
{
    open();
    // The key press goes through the window's peer like a real key event, so Return starts the
    // install without a call to install().
    installer->getWindow().getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (waitFor (MorvantisInstaller::State::installed));
}

TEST_F (InstallerWindow, AFailureIsReportedAndTheButtonComesBack)
{
    // A plain file named .lv2 in home stands where the installer needs a folder, so creating the
    // folder fails.
    root.getChildFile ("home/.lv2").replaceWithText ("a file where the folder should be");
    open();
    installer->install();
    ASSERT_TRUE (waitFor (MorvantisInstaller::State::failed));
    EXPECT_TRUE (installButton().isEnabled());
    EXPECT_EQ (installButton().getButtonText(), "INSTALL MORVANTIS SYNTH");
    // After a failure the status line keeps the installing text; only the button is restored.
    EXPECT_EQ (statusText(), juce::String::fromUTF8 ("Installing LV2 and VST3 plug-ins\xe2\x80\xa6"));
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].first, "Morvantis Synth could not be installed");
    // The alert's message carries the file system's error text; the message is printed if the
    // check fails.
    EXPECT_TRUE (alerts[0].second.contains ("Not a directory")) << alerts[0].second;

    // Fixed, and tried again.
    root.getChildFile ("home/.lv2").deleteFile();
    // The failed state is not final: once the blocking file is removed, a second install()
    // succeeds.
    installer->install();
    EXPECT_TRUE (waitFor (MorvantisInstaller::State::installed));
}

TEST_F (InstallerWindow, AMissingBundleIsReportedAndNothingChanges)
{
    root.getChildFile ("Resources").getChildFile (platform::vst3BundleName).deleteRecursively();
    open();
    installer->install();
    // The missing bundle is found inside install() itself, so the state stays ready with no
    // message pumping.
    EXPECT_EQ (installer->getState(), MorvantisInstaller::State::ready);
    ASSERT_EQ (alerts.size(), 1u);
    EXPECT_EQ (alerts[0].second, "The bundled LV2 or VST3 plug-in could not be found. Please download a fresh installer.");
    // Visible entries plus entries matching ".*" must add up to zero, so not even a hidden plug-in
    // folder was created in home.
    EXPECT_EQ (root.getChildFile ("home").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
                   + root.getChildFile ("home").getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

TEST_F (InstallerWindow, FolderButtonCreatesAndOpensThePluginFolder)
{
    open();
    dynamic_cast<juce::Button*> (installer->findView ("folders"))->triggerClick();
    // The folder is opened through the message loop, so the messages are pumped until the callback
    // has run.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! opened.empty(); }));
    ASSERT_EQ (opened.size(), 1u);
    // Only the VST3 folder is opened, but the LV2 folder is created as well.
    EXPECT_EQ (opened[0], root.getChildFile ("home/.vst3"));
    EXPECT_TRUE (root.getChildFile ("home/.vst3").isDirectory());
    EXPECT_TRUE (root.getChildFile ("home/.lv2").isDirectory());
}

TEST (CosmicBackground, PaintsGradientBorderStarsAndOrbit)
{
    CosmicBackgroundView view;
    view.setSize (640, 430);
    // The snapshot is taken at scale 1, so image pixels match component coordinates.
    const auto image = view.createComponentSnapshot (view.getLocalBounds(), false, 1.0f);

    const auto near = [] (juce::Colour actual, int r, int g, int b, int tolerance = 3)
    {
        return std::abs (actual.getRed() - r) <= tolerance && std::abs (actual.getGreen() - g) <= tolerance
            && std::abs (actual.getBlue() - b) <= tolerance;
    };

    // The gradient starts at the bottom-left (0.015, 0.025, 0.075) and ends top-right (0.055, 0.02, 0.12).
    EXPECT_TRUE (near (image.getPixelAt (12, 417), 4, 6, 19)) << image.getPixelAt (12, 417).toDisplayString (false);
    // The fractions times 255 give the expected bytes: 0.015, 0.025 and 0.075 give about 4, 6 and
    // 19; 0.055, 0.02 and 0.12 give about 14, 5 and 31. Each channel may be off by 3.
    EXPECT_TRUE (near (image.getPixelAt (627, 12), 14, 5, 31)) << image.getPixelAt (627, 12).toDisplayString (false);

    // The border: a light-blue line half a pixel in, along every edge.
    const auto edge = image.getPixelAt (320, 0);
    // Row 0 at mid-width lies on the top border.
    EXPECT_GT (edge.getBlue(), 80) << edge.toDisplayString (false);
    EXPECT_GT (edge.getGreen(), 50);

    // A star: lower-left corner at (46, 48) with the origin at the bottom-left.
    const auto star = image.getPixelAt (46, 430 - 48 - 1);
    EXPECT_GT (star.getBlue(), 100) << star.toDisplayString (false);
    // Six pixels to the right on the same row is dark sky, which shows that the star is small.
    EXPECT_LT (image.getPixelAt (52, 430 - 48 - 1).getBlue(), 40);

    // The orbit leaves the left edge at height 62 and reaches the right edge at 42: violet.
    for (auto [x, y] : { std::pair { 2, 430 - 62 }, std::pair { 637, 430 - 42 } })
    {
        // The brightest red of three neighbouring rows is taken, because the antialiased orbit can
        // spread over two rows.
        int brightestRed = 0;
        for (int dy = -1; dy <= 1; ++dy)
            brightestRed = std::max (brightestRed, (int) image.getPixelAt (x, y + dy).getRed());
        // The sky reference is 8 rows higher on screen, away from the orbit line.
        const auto sky = image.getPixelAt (x, y - 8);
        EXPECT_GT (brightestRed, sky.getRed() + 12) << x << " against " << sky.toDisplayString (false);
    }
}

} // namespace morvantis::test
