#pragma once

// The built Standalone app as its own process, started as a user would start it, with a home
// folder of its own: for the tests and benchmarks of the app on a private X server.

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace morvantis::test
{

/** A private home folder for one run of the app, so its settings start as a test writes them. */
struct ScratchHome
{
    juce::TemporaryFile folder;
    ScratchHome() { folder.getFile().createDirectory(); }
    ~ScratchHome() { folder.getFile().deleteRecursively(); }
    juce::File path() const { return folder.getFile(); }
    juce::File config() const { return path().getChildFile (".config"); }
    juce::File data() const { return path().getChildFile (".local/share"); }
    juce::File settings() const { return config().getChildFile ("Morvantis Synth.settings"); }
    juce::File output() const { return path().getChildFile ("app-output.txt"); }

    void writeSettings (const juce::String& values) const
    {
        settings().getParentDirectory().createDirectory();
        settings().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n");
    }

    std::unique_ptr<juce::XmlElement> savedSettings() const { return juce::parseXML (settings()); }
};

/** A program the tests start, with its output in a file: stopped by its own process id when
    the object goes, however the test ended. */
class ChildProcess
{
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    ChildProcess (std::vector<std::string> arguments, const Environment& environment, const juce::File& output)
    {
        // Everything the child needs is made before fork(): the parent has threads.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);
        const auto outputPath = output.getFullPathName().toStdString();

        pid = fork();
        if (pid == 0)
        {
            for (const auto& [name, value] : environment)
                setenv (name.c_str(), value.c_str(), 1);
            if (freopen (outputPath.c_str(), "w", stdout) != nullptr)
                dup2 (fileno (stdout), fileno (stderr));
            execvp (argv[0], argv.data());
            _exit (127);
        }
    }

    ~ChildProcess() { stop(); }

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    /** Asks the program to end (SIGTERM), and kills it if it has not within 10 s; its exit
        status (128 + the signal for one that killed it), or -1 if it had ended before. */
    int stop()
    {
        if (pid <= 0 || exited)
            return -1;
        kill (pid, SIGTERM);
        auto status = waitForExit (10.0);
        if (status < 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            exited = true;
            status = 128 + SIGKILL;
        }
        return status;
    }

    /** Waits up to the deadline for the program to end; returns its exit status, or -1. */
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

    bool isRunning()
    {
        return pid > 0 && ! exited && waitForExit (0.0) < 0;
    }

    /** Processor time used so far by all the program's threads, user and system, in seconds. */
    double processorSeconds() const
    {
        // /proc/<pid>/stat: after the command in parentheses, utime and stime are the 12th
        // and 13th fields, in clock ticks.
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        if (fields.size() < 13)
            return -1.0;
        return (double) (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / (double) sysconf (_SC_CLK_TCK);
    }

    pid_t pid = -1;
    bool exited = false;
};

/** A JACK server name no server on this machine has: clients started with it find none. */
inline std::string unusedJackServerName()
{
    return "morvantis-test-" + std::to_string (getpid()) + "-" + juce::String::toHexString (juce::Random().nextInt()).toStdString();
}

/** The app, started with its own home folder (and the XDG folders in it) and its output in a
    file there; killed if a test leaves it running. Its JACK server is the one named, by default
    one that does not run, so no test depends on the machine's own. */
class RunningApp : public ChildProcess
{
public:
    explicit RunningApp (const ScratchHome& home, const std::string& jackServer = unusedJackServerName())
        : ChildProcess ({ MORVANTIS_STANDALONE_PATH },
                        { { "HOME", home.path().getFullPathName().toStdString() },
                          { "XDG_CONFIG_HOME", home.config().getFullPathName().toStdString() },
                          { "XDG_DATA_HOME", home.data().getFullPathName().toStdString() },
                          { "JACK_DEFAULT_SERVER", jackServer } },
                        home.output())
    {
    }

    ~RunningApp()
    {
        // An app a test did not close is killed outright: its settings must not change.
        if (pid > 0 && ! exited)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
            exited = true;
        }
    }
};

} // namespace morvantis::test
