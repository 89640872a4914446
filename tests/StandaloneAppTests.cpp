// The built Standalone app as a desktop program, on a private X server: its window, its
// icon, what it says when there is no audio device, and the settings it keeps.

#include "TestHelpers.h"

#include "standalone/AudioDeviceNotice.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace morvantis::test
{
namespace
{
const juce::String appTitle = "Morvantis Synth";

/** A private home folder for one run of the app, so its settings start as a test writes them. */
struct ScratchHome
{
    juce::TemporaryFile folder;
    ScratchHome() { folder.getFile().createDirectory(); }
    ~ScratchHome() { folder.getFile().deleteRecursively(); }
    juce::File path() const { return folder.getFile(); }
    juce::File settings() const { return path().getChildFile (".config/Morvantis Synth.settings"); }
    juce::File output() const { return path().getChildFile ("app-output.txt"); }

    void writeSettings (const juce::String& values) const
    {
        settings().getParentDirectory().createDirectory();
        settings().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n");
    }

    std::unique_ptr<juce::XmlElement> savedSettings() const { return juce::parseXML (settings()); }
};

/** The app, started with its own home folder and its output in a file there; killed if a
    test leaves it running. */
class RunningApp
{
public:
    explicit RunningApp (const ScratchHome& home)
    {
        pid = fork();
        if (pid == 0)
        {
            setenv ("HOME", home.path().getFullPathName().toRawUTF8(), 1);
            if (freopen (home.output().getFullPathName().toRawUTF8(), "w", stdout) != nullptr)
                dup2 (fileno (stdout), fileno (stderr));
            execl (MORVANTIS_STANDALONE_PATH, MORVANTIS_STANDALONE_PATH, (char*) nullptr);
            _exit (127);
        }
    }

    ~RunningApp()
    {
        if (pid > 0 && ! exited)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    /** Waits up to the deadline for the app to end; returns its exit status, or -1. */
    int waitForExit (double seconds)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            juce::Thread::sleep (20);
        }
        return -1;
    }

    pid_t pid = -1;
    bool exited = false;
};

/** Our own connection to the X server, to look at the app's window as a desktop would. */
class Display
{
public:
    Display() : display (XOpenDisplay (nullptr)) {}
    ~Display() { if (display != nullptr) XCloseDisplay (display); }

    ::Display* get() const { return display; }

    /** The top-level window with this title, waiting up to 20 s for it to appear and be drawn. */
    Window findWindow (const juce::String& title)
    {
        Window found = 0;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (found == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            found = search (DefaultRootWindow (display), title);
            if (found == 0)
                juce::Thread::sleep (50);
        }
        return found;
    }

    juce::String titleOf (Window window) const
    {
        // JUCE writes the title as UTF8_STRING, which XFetchName does not return.
        XTextProperty property {};
        juce::String title;
        if (XGetWMName (display, window, &property) != 0 && property.value != nullptr)
        {
            title = juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (property.value)),
                                  (size_t) property.nitems);
            XFree (property.value);
        }
        return title;
    }

    /** The widths of the images in the window's _NET_WM_ICON, the icon desktops show. */
    std::vector<unsigned long> iconWidths (Window window) const
    {
        std::vector<unsigned long> widths;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const auto atom = XInternAtom (display, "_NET_WM_ICON", False);
        if (XGetWindowProperty (display, window, atom, 0, 1 << 24, False, XA_CARDINAL, &type, &format,
                                &count, &remaining, &data) == Success && data != nullptr)
        {
            const auto* values = reinterpret_cast<const unsigned long*> (data);
            for (unsigned long i = 0; i + 2 <= count;)
            {
                const auto width = values[i], height = values[i + 1];
                if (width == 0 || height == 0 || i + 2 + width * height > count)
                    break;
                widths.push_back (width);
                i += 2 + width * height;
            }
            XFree (data);
        }
        return widths;
    }

    juce::Image capture (Window window) const
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return {};

        juce::Image shot (juce::Image::RGB, attributes.width, attributes.height, false);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                shot.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                     (juce::uint8) (pixel & 0xff)));
            }
        XDestroyImage (image);
        return shot;
    }

    /** Asks the window to close, as a desktop's close button does. */
    void close (Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }

private:
    Window search (Window parent, const juce::String& title)
    {
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
            return 0;

        Window found = 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes {};
            if (titleOf (children[i]) == title && XGetWindowAttributes (display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            else
                found = search (children[i], title);
        }
        if (children != nullptr)
            XFree (children);
        return found;
    }

    ::Display* display;
};

bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Rows in which most pixels are the banner's colour, as drawn over the editor. */
int countBannerRows (const juce::Image& shot)
{
    const auto banner = juce::Colour (AudioDeviceNotice::backgroundColour);
    int rows = 0;
    for (int y = 0; y < shot.getHeight(); ++y)
    {
        int matching = 0;
        for (int x = 0; x < shot.getWidth(); ++x)
            matching += isNear (shot.getPixelAt (x, y), banner.withAlpha (1.0f), 14) ? 1 : 0;
        rows += matching > shot.getWidth() / 2 ? 1 : 0;
    }
    return rows;
}

/** Whether the editor has painted its header: the title's pale letters are there. Before
    that, a window without a banner proves nothing. */
bool editorHasPainted (const juce::Image& shot)
{
    int titlePixels = 0;
    for (int y = 0; y < juce::jmin (40, shot.getHeight()); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            titlePixels += isNear (shot.getPixelAt (x, y), juce::Colour (0xffdcecff), 40) ? 1 : 0;
    return titlePixels > 40;
}

/** One run of the app from start to close: its home, the app, our look at its window. */
struct AppSession
{
    explicit AppSession (const ScratchHome& scratchHome) : home (scratchHome), app (home)
    {
        if (display.get() != nullptr)
            window = display.findWindow (appTitle);
    }

    /** The app's output so far. */
    juce::String output() const { return home.output().loadFileAsString(); }

    /** Waits up to 20 s for a line of output containing this text. */
    bool waitForOutput (const juce::String& text) const
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (! output().contains (text))
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            juce::Thread::sleep (50);
        }
        return true;
    }

    /** The window as shown once the editor has painted (waiting up to 20 s for that). */
    juce::Image paintedWindow() const
    {
        juce::Image shot;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        do
        {
            shot = display.capture (window);
            if (shot.isValid() && editorHasPainted (shot))
                break;
            juce::Thread::sleep (100);
        } while (juce::Time::getMillisecondCounterHiRes() < deadline);
        return shot;
    }

    juce::Point<int> windowPosition() const
    {
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates (display.get(), window, DefaultRootWindow (display.get()), 0, 0, &x, &y, &child);
        return { x, y };
    }

    /** Closes the window as a desktop's close button does; the app's exit status, or -1. */
    int close()
    {
        display.close (window);
        return app.waitForExit (20.0);
    }

    const ScratchHome& home;
    RunningApp app;
    Display display;
    Window window = 0;
};

void saveForReview (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File (MORVANTIS_TEST_OUTPUT_DIR).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST (StandaloneApp, OpensWithItsTitleAndIconAndSaysWhenNoAudioDeviceIsOpen)
{
    // Here no JACK server runs and no sound card is free, as on a machine whose card is
    // held by another program: the app must open anyway and say why it is silent.
    ScratchHome home;
    AppSession session (home);
    ASSERT_NE (session.window, 0u) << "no window titled " << appTitle;
    auto& display = session.display;
    EXPECT_EQ (display.titleOf (session.window), appTitle);

    // Desktops match the window to its desktop entry (StartupWMClass) by its class.
    XClassHint classHint {};
    ASSERT_NE (XGetClassHint (display.get(), session.window, &classHint), 0);
    EXPECT_STREQ (classHint.res_class, "Morvantis Synth");
    XFree (classHint.res_name);
    XFree (classHint.res_class);

    // The icon follows the window onto the desktop within a moment.
    std::vector<unsigned long> icons;
    for (int attempt = 0; attempt < 100 && icons.empty(); ++attempt, juce::Thread::sleep (50))
        icons = display.iconWidths (session.window);
    ASSERT_FALSE (icons.empty()) << "the window carries no icon";
    EXPECT_GE (*std::max_element (icons.begin(), icons.end()), 128u);

    // The banner is there once the app has tried its devices and the editor has painted.
    EXPECT_TRUE (session.waitForOutput ("no audio device is open")) << session.output();
    juce::Image shot;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        shot = session.paintedWindow();
        if (countBannerRows (shot) >= AudioDeviceNotice::height - 4)
            break;
        juce::Thread::sleep (100);
    }
    saveForReview (shot, "standalone-without-audio-device.png");
    ASSERT_TRUE (shot.isValid());
    EXPECT_GE (countBannerRows (shot), AudioDeviceNotice::height - 4) << "no banner in the window (see standalone-without-audio-device.png)";
    EXPECT_LE (countBannerRows (shot), AudioDeviceNotice::height + 2);

    // Closing the window quits the app cleanly and leaves its settings behind.
    EXPECT_EQ (session.close(), 0);
    const auto settings = home.savedSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_NE (settings->getChildByAttribute ("name", "filterState"), nullptr) << settings->toString();
}

// The settings file is read on the next start: a window position stored there is where the
// window opens, and where it is moved to is stored there when the app closes.
TEST (StandaloneApp, OpensWhereItWasLeftAndRemembersWhereItIsMoved)
{
    ScratchHome home;
    home.writeSettings ("  <VALUE name=\"windowX\" val=\"123\"/>\n  <VALUE name=\"windowY\" val=\"87\"/>\n");
    AppSession session (home);
    ASSERT_NE (session.window, 0u);
    EXPECT_EQ (session.windowPosition(), juce::Point<int> (123, 87));

    // Moved once the app has settled (its editor sized and painted), as a user would.
    ASSERT_TRUE (editorHasPainted (session.paintedWindow()));
    XMoveWindow (session.display.get(), session.window, 301, 205);
    XSync (session.display.get(), False);
    EXPECT_EQ (session.windowPosition(), juce::Point<int> (301, 205));

    EXPECT_EQ (session.close(), 0);
    const auto settings = home.savedSettings();
    ASSERT_NE (settings, nullptr);
    ASSERT_NE (settings->getChildByAttribute ("name", "windowX"), nullptr) << settings->toString();
    EXPECT_EQ (settings->getChildByAttribute ("name", "windowX")->getStringAttribute ("val"), "301");
    EXPECT_EQ (settings->getChildByAttribute ("name", "windowY")->getStringAttribute ("val"), "205");
}

// An audio device chosen in the settings dialog is opened again on the next start, and with
// a device open there is no banner. Two ALSA "null" outputs are named in the scratch home's
// .asoundrc, so this runs on machines without a sound card; each is the saved one in turn,
// so an app that opened whichever comes first in the list fails one of the two.
TEST (StandaloneApp, OpensTheAudioDeviceItsSettingsNameAndShowsNoBanner)
{
    for (const juce::String saved : { "Morvantis Test A", "Morvantis Test B" })
    {
        SCOPED_TRACE (saved);
        ScratchHome home;
        juce::String asoundrc;
        for (const auto* name : { "a", "b" })
            asoundrc << "pcm.morvantis_test_" << name << " {\n    type null\n    hint { show on\n description \"Morvantis Test "
                     << juce::String (name).toUpperCase() << "\" }\n}\n";
        home.path().getChildFile (".asoundrc").replaceWithText (asoundrc);
        home.writeSettings ("  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"" + saved
                            + "\" audioInputDeviceName=\"\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>\n  </VALUE>\n");

        AppSession session (home);
        ASSERT_NE (session.window, 0u);
        EXPECT_TRUE (session.waitForOutput ("audio output \"" + saved + "\" (ALSA), 48000 Hz, 512 samples")) << session.output();

        const auto shot = session.paintedWindow();
        ASSERT_TRUE (editorHasPainted (shot));
        saveForReview (shot, "standalone-with-audio-device.png");
        EXPECT_LT (countBannerRows (shot), 4) << "a banner although a device is open (see standalone-with-audio-device.png)";

        EXPECT_EQ (session.close(), 0);
        const auto settings = home.savedSettings();
        ASSERT_NE (settings, nullptr);
        auto* setup = settings->getChildByAttribute ("name", "audioSetup");
        ASSERT_NE (setup, nullptr) << settings->toString();
        ASSERT_NE (setup->getChildByName ("DEVICESETUP"), nullptr) << settings->toString();
        EXPECT_EQ (setup->getChildByName ("DEVICESETUP")->getStringAttribute ("audioOutputDeviceName"), saved);
    }
}

namespace
{
/** An output that opens, or refuses to as a device held by another program does. */
struct FakeDevice : juce::AudioIODevice
{
    explicit FakeDevice (bool opensAtAll) : juce::AudioIODevice ("Test Output", "Test"), opens (opensAtAll) {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        isOpened = opens;
        return opens ? juce::String() : juce::String ("Device or resource busy");
    }
    void close() override { isOpened = false; }
    bool isOpen() override { return isOpened; }
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    bool opens, isOpened = false, playing = false;
};

/** A device type listing the given outputs; being the only type, it stands for the machine. */
struct FakeDeviceType : juce::AudioIODeviceType
{
    FakeDeviceType (juce::StringArray outputs, bool open) : juce::AudioIODeviceType ("Test"), names (outputs), opens (open) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& name, const juce::String&) override
    {
        return names.contains (name) ? new FakeDevice (opens) : nullptr;
    }
    juce::StringArray names;
    bool opens;
};
} // namespace

// The banner on its own: it shows while the device manager has no open device and says
// why, in the words that fit the machine, and hides the moment a device opens.
TEST (AudioDeviceNotice, SaysWhyNoDeviceIsOpenAndHidesWhenOneOpens)
{
    struct Case { const char* what; juce::StringArray outputs; bool opens; const char* adviceSays; };
    const Case cases[] {
        { "no device at all", {}, false, "No sound card was found" },
        { "a device held by another program", { "Test Output" }, false, "in use by another program" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioDeviceManager deviceManager;
        deviceManager.addAudioDeviceType (std::make_unique<FakeDeviceType> (c.outputs, c.opens));
        deviceManager.initialise (0, 2, nullptr, true);
        ASSERT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);

        int settingsOpened = 0;
        AudioDeviceNotice notice (deviceManager, [&] { ++settingsOpened; });
        notice.setSize (1120, AudioDeviceNotice::height);

        EXPECT_TRUE (notice.isVisible());
        EXPECT_TRUE (notice.getHeadline().contains ("No audio device")) << notice.getHeadline();
        EXPECT_TRUE (notice.getAdvice().contains (c.adviceSays)) << notice.getAdvice();
        notice.settingsButton.triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return settingsOpened == 1; }));

        // What it looks like: the banner colour with its text drawn on it.
        const auto image = notice.createComponentSnapshot (notice.getLocalBounds());
        saveForReview (image, "audio-device-notice.png");
        int textPixels = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 20; x < image.getWidth() - 150; ++x)
                textPixels += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        EXPECT_GT (textPixels, 200);
    }

    // A device that opens hides the banner; choosing no output in the settings brings it back.
    juce::AudioDeviceManager deviceManager;
    deviceManager.addAudioDeviceType (std::make_unique<FakeDeviceType> (juce::StringArray { "Test Output" }, true));
    AudioDeviceNotice notice (deviceManager, [] {});
    EXPECT_TRUE (notice.isVisible());
    ASSERT_EQ (deviceManager.initialise (0, 2, nullptr, true), juce::String());
    ASSERT_NE (deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! notice.isVisible(); }));
    EXPECT_TRUE (notice.getHeadline().isEmpty());

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = {};
    ASSERT_EQ (deviceManager.setAudioDeviceSetup (setup, true), juce::String());
    EXPECT_EQ (deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return notice.isVisible(); }));
}

} // namespace morvantis::test
