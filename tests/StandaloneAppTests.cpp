// The built Standalone app as a desktop program, on a private X server: its window, its
// icon, what it says when there is no audio device, the settings it keeps, and how it plays
// through a real JACK server (jackd with its dummy driver, under a name of the test's own).

#include "TestHelpers.h"

#include "standalone/AudioDeviceNotice.h"

#include "DesktopWindows.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <map>

namespace morvantis::test
{
namespace
{
const juce::String appTitle = "Morvantis Synth";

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
    explicit AppSession (const ScratchHome& scratchHome, const std::string& jackServer = unusedJackServerName())
        : home (scratchHome), app (home, jackServer)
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

    // The banner is there once the app has tried its devices and the editor has painted, and
    // it says what is true here: JACK is installed, but no server runs; no sound card is listed.
    EXPECT_TRUE (session.waitForOutput ("no audio device is open: " + AudioDeviceNotice::adviceFor ({ true, false, false })))
        << session.output();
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

// The advice names what is true of the machine: whether JACK is there, and running, and
// whether a sound card is listed at all.
TEST (AudioDeviceNotice, AdviceFitsTheMachine)
{
    struct Case
    {
        AudioDeviceNotice::Machine machine;
        std::vector<const char*> says, doesNotSay;
    };
    const Case cases[] {
        { { true, false, false }, { "No sound card was found", "no JACK server is running", "Start JACK" }, { "not installed" } },
        { { true, false, true }, { "in use by another program", "no JACK server is running" }, { "No sound card" } },
        { { false, false, false }, { "No sound card was found", "JACK is not installed" }, { "Start JACK" } },
        { { false, false, true }, { "in use by another program" }, { "JACK" } },
        { { true, true, false }, { "A JACK server is running", "Choose JACK" }, { "No sound card", "not running" } },
    };
    for (const auto& c : cases)
    {
        const auto advice = AudioDeviceNotice::adviceFor (c.machine);
        for (const auto* text : c.says)
            EXPECT_TRUE (advice.contains (text)) << advice << " lacks " << text;
        for (const auto* text : c.doesNotSay)
            EXPECT_FALSE (advice.contains (text)) << advice << " says " << text;
    }
}

namespace
{
/** Runs a command line tool to its end (at most `seconds`); its output, and its exit status
    (-1 if it had to be stopped). */
std::pair<juce::String, int> runTool (std::vector<std::string> arguments, const ChildProcess::Environment& environment,
                                      double seconds = 20.0)
{
    juce::TemporaryFile output;
    ChildProcess tool (std::move (arguments), environment, output.getFile());
    const auto status = tool.waitForExit (seconds);
    tool.stop();
    return { output.getFile().loadFileAsString(), status };
}

/** A JACK server with the dummy driver (no sound card needed), under a name of its own, at an
    unusual rate and block size so an app that follows it can be told from one that does not.
    Stopped by its process id when the test ends. */
class JackServer
{
public:
    static constexpr int sampleRate = 44100, blockSize = 128;

    JackServer()
        : log (".log"),
          server ({ "jackd", "--no-realtime", "-n", name, "-d", "dummy", "-r", std::to_string (sampleRate), "-p", std::to_string (blockSize) },
                  {}, log.getFile())
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (! (started = runTool ({ "jack_lsp" }, environment()).second == 0) && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (100);
    }

    ChildProcess::Environment environment() const { return { { "JACK_DEFAULT_SERVER", name } }; }

    /** Every port, with its type and its connections, as jack_lsp lists them. */
    struct Port
    {
        juce::String type;
        juce::StringArray connections;
    };
    std::map<juce::String, Port> ports() const
    {
        std::map<juce::String, Port> found;
        Port* current = nullptr;
        for (const auto& line : juce::StringArray::fromLines (runTool ({ "jack_lsp", "-c", "-t" }, environment()).first))
        {
            if (line.isEmpty())
                continue;
            if (line.startsWithChar ('\t'))
            {
                if (current != nullptr)
                    current->type = line.trim();
            }
            else if (line.startsWithChar (' '))
            {
                if (current != nullptr)
                    current->connections.add (line.trim());
            }
            else
                current = &found[line.trim()];
        }
        return found;
    }

    /** Waits up to 20 s for the port to appear. */
    bool waitForPort (const juce::String& port) const
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (ports().count (port) == 0)
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            juce::Thread::sleep (100);
        }
        return true;
    }

    /** Stops the server; its exit status (0 when it shut down cleanly). */
    int stop() { return server.stop(); }

    const std::string name = jackServerNameForThisTest();
    juce::TemporaryFile log;
    ChildProcess server;
    bool started = false;
};

const juce::String jackDeviceLine = "audio output \"system\" (JACK), " + juce::String (JackServer::sampleRate) + " Hz, "
                                  + juce::String (JackServer::blockSize) + " samples";
} // namespace

// A first run where a JACK server runs: the app joins it at the server's rate and block size,
// with two outputs wired to the sound card's playback ports and a MIDI input, and shows no
// banner. The choice is kept: the next start joins JACK again.
TEST (StandaloneAppOnJack, AFirstRunJoinsTheServerWithItsPortsWired)
{
    JackServer server;
    ASSERT_TRUE (server.started) << server.log.getFile().loadFileAsString();
    ScratchHome home;
    {
        AppSession session (home, server.name);
        ASSERT_NE (session.window, 0u);
        ASSERT_TRUE (session.waitForOutput (jackDeviceLine)) << session.output();
        ASSERT_TRUE (server.waitForPort ("Morvantis Synth:midi_in"));

        const auto ports = server.ports();
        for (int i = 1; i <= 2; ++i)
        {
            const auto output = "Morvantis Synth:out_" + juce::String (i);
            ASSERT_EQ (ports.count (output), 1u) << output;
            EXPECT_TRUE (ports.at (output).type.contains ("audio")) << ports.at (output).type;
            EXPECT_EQ (ports.at (output).connections, juce::StringArray ("system:playback_" + juce::String (i)));
        }
        EXPECT_TRUE (ports.at ("Morvantis Synth:midi_in").type.contains ("midi")) << ports.at ("Morvantis Synth:midi_in").type;
        EXPECT_EQ (ports.count ("Morvantis Synth:out_3"), 0u);

        const auto shot = session.paintedWindow();
        EXPECT_LT (countBannerRows (shot), 4) << "a banner although JACK is open";
        EXPECT_EQ (session.close(), 0);
    }

    const auto settings = home.savedSettings();
    ASSERT_NE (settings, nullptr);
    const auto* setup = settings->getChildByAttribute ("name", "audioSetup");
    ASSERT_NE (setup, nullptr) << settings->toString();
    EXPECT_EQ (setup->getChildByName ("DEVICESETUP")->getStringAttribute ("deviceType"), "JACK");

    AppSession again (home, server.name);
    EXPECT_TRUE (again.waitForOutput (jackDeviceLine)) << again.output();
    EXPECT_EQ (again.close(), 0);
}

// A note from any JACK MIDI client sounds, at its pitch, in a recording of the app's outputs.
TEST (StandaloneAppOnJack, ANoteFromAJackMidiClientSoundsAtItsPitch)
{
    JackServer server;
    ASSERT_TRUE (server.started) << server.log.getFile().loadFileAsString();
    ScratchHome home;
    AppSession session (home, server.name);
    ASSERT_TRUE (session.waitForOutput (jackDeviceLine)) << session.output();
    ASSERT_TRUE (server.waitForPort ("Morvantis Synth:midi_in"));

    // A4 (440 Hz) for half of every second, over and over.
    juce::TemporaryFile sequencerLog;
    ChildProcess sequencer ({ "jack_midiseq", "Sequencer", std::to_string (JackServer::sampleRate), "0", "69",
                              std::to_string (JackServer::sampleRate / 2) },
                            server.environment(), sequencerLog.getFile());
    ASSERT_TRUE (server.waitForPort ("Sequencer:out"));
    ASSERT_EQ (runTool ({ "jack_connect", "Sequencer:out", "Morvantis Synth:midi_in" }, server.environment()).second, 0);

    juce::TemporaryFile recording (".wav");
    const auto [recorderSays, recorderStatus] = runTool ({ "jack_rec", "-f", recording.getFile().getFullPathName().toStdString(), "-d", "3",
                                                           "Morvantis Synth:out_1", "Morvantis Synth:out_2" },
                                                         server.environment());
    ASSERT_EQ (recorderStatus, 0) << recorderSays;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (recording.getFile()));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, (double) JackServer::sampleRate);
    juce::AudioBuffer<float> sound (2, (int) reader->lengthInSamples);
    reader->read (&sound, 0, sound.getNumSamples(), 0, true, true);

    // The loudest quarter second holds the note: it is A4 on both outputs.
    const auto window = JackServer::sampleRate / 4;
    int loudest = 0;
    float loudestLevel = -200.0f;
    for (int start = 0; start + window <= sound.getNumSamples(); start += window / 4)
        if (const auto level = rmsDb (sound, 0, start, window); level > loudestLevel)
            loudestLevel = level, loudest = start;
    EXPECT_GT (loudestLevel, -40.0f) << "the note was not heard";
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (spectralPeakHz (sound, channel, loudest, window, JackServer::sampleRate), 440.0, 6.0) << "channel " << channel;
    EXPECT_TRUE (allFinite (sound));
}

// The server going away while the app plays: it says so, and keeps the player's JACK choice.
TEST (StandaloneAppOnJack, WhenTheServerStopsTheAppSaysSoAndKeepsItsChoice)
{
    JackServer server;
    ASSERT_TRUE (server.started) << server.log.getFile().loadFileAsString();
    ScratchHome home;
    AppSession session (home, server.name);
    ASSERT_TRUE (session.waitForOutput (jackDeviceLine)) << session.output();

    // The app must not disturb the server's shutdown (a client joining a server on its way out
    // kills it before it tidies up).
    EXPECT_EQ (server.stop(), 0) << "jackd did not shut down cleanly";
    EXPECT_TRUE (session.waitForOutput ("no audio device is open")) << session.output();
    EXPECT_TRUE (session.app.isRunning());
    EXPECT_EQ (session.close(), 0);

    const auto settings = home.savedSettings();
    ASSERT_NE (settings, nullptr);
    const auto* setup = settings->getChildByAttribute ("name", "audioSetup");
    ASSERT_NE (setup, nullptr) << settings->toString();
    EXPECT_EQ (setup->getChildByName ("DEVICESETUP")->getStringAttribute ("deviceType"), "JACK") << settings->toString();
}

} // namespace morvantis::test
