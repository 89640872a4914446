#pragma once

// The built Standalone app as its own process, started as a user would start it, with a home
// folder of its own: for the tests and benchmarks of the app on a private X server.

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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

/** The app, started with its own home folder (and the XDG folders in it) and its output in a
    file there; killed if a test leaves it running. */
class RunningApp
{
public:
    explicit RunningApp (const ScratchHome& home, const char* executable = MORVANTIS_STANDALONE_PATH)
    {
        // Everything the child needs is made before fork(): the parent has threads.
        const juce::String homePath = home.path().getFullPathName(), configPath = home.config().getFullPathName(),
                           dataPath = home.data().getFullPathName(), outputPath = home.output().getFullPathName();
        pid = fork();
        if (pid == 0)
        {
            setenv ("HOME", homePath.toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", configPath.toRawUTF8(), 1);
            setenv ("XDG_DATA_HOME", dataPath.toRawUTF8(), 1);
            if (freopen (outputPath.toRawUTF8(), "w", stdout) != nullptr)
                dup2 (fileno (stdout), fileno (stderr));
            execl (executable, executable, (char*) nullptr);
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

    /** Processor time used so far by all the app's threads, user and system, in seconds. */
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

} // namespace morvantis::test
