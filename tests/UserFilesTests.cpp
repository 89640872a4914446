// The player's own files: where they live, and that writing one never leaves half a file.

#include "TestHelpers.h"

#include "core/UserFiles.h"
#include "editor/EditorPreferences.h"

#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace morvantis::test
{
namespace
{
/** Sets an environment variable for the life of a test, then puts it back. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

/** A disk that fills up after `bytes`: writes beyond it fail with EFBIG, as on a full disk. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

/** Every file in the folder, hidden ones (a temporary file is one) included. */
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (UserFiles, FoldersFollowXdgAndIgnoreARelativeSetting)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    struct Case
    {
        const char* value;
        juce::File data, config;
    };
    const Case cases[] {
        { "/tmp/elsewhere", juce::File ("/tmp/elsewhere/morvantis-synth"), juce::File ("/tmp/elsewhere/morvantis-synth") },
        { nullptr, home.getChildFile (".local/share/morvantis-synth"), home.getChildFile (".config/morvantis-synth") },
        { "", home.getChildFile (".local/share/morvantis-synth"), home.getChildFile (".config/morvantis-synth") },
        { "relative/folder", home.getChildFile (".local/share/morvantis-synth"), home.getChildFile (".config/morvantis-synth") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "unset");
        ScopedEnvironment data ("XDG_DATA_HOME", c.value), config ("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ (userFiles::dataFolder(), c.data);
        EXPECT_EQ (userFiles::configFolder(), c.config);
    }
}

TEST (UserFiles, WritingReplacesTheWholeFileOrLeavesTheOldOne)
{
    const auto folder = userFiles::dataFolder().getChildFile ("atomic");
    const auto target = folder.getChildFile ("notes.txt");
    juce::String error;

    // A new file in a folder that does not exist yet, then a replacement of it.
    ASSERT_TRUE (userFiles::writeAtomically (target, juce::String ("first"), error)) << error;
    ASSERT_TRUE (userFiles::writeAtomically (target, juce::String ("second, longer"), error)) << error;
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    EXPECT_EQ (filesIn (folder), juce::StringArray ("notes.txt")) << "a temporary file was left behind";

    // A full disk: the old file stays whole, nothing else is left, and the reason is given.
    {
        const juce::String big = juce::String::repeatedString ("x", 100000);
        ScopedFileSizeLimit fullDisk (4096);
        error.clear();
        EXPECT_FALSE (userFiles::writeAtomically (target, big, error));
    }
    EXPECT_TRUE (error.contains ("notes.txt")) << error;
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    EXPECT_EQ (filesIn (folder), juce::StringArray ("notes.txt"));

    // A target that cannot be a file, or whose folder cannot be made.
    error.clear();
    EXPECT_FALSE (userFiles::writeAtomically (folder, juce::String ("x"), error));
    EXPECT_TRUE (error.contains ("folder")) << error;
    error.clear();
    EXPECT_FALSE (userFiles::writeAtomically (target.getChildFile ("below-a-file.txt"), juce::String ("x"), error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (target.loadFileAsString(), "second, longer");
    folder.deleteRecursively();
}

TEST (UserFiles, ReadingStopsAtTheLimit)
{
    const auto file = userFiles::dataFolder().getChildFile ("limit.bin");
    juce::String error;
    ASSERT_TRUE (userFiles::writeAtomically (file, juce::String::repeatedString ("a", 2048), error)) << error;

    juce::MemoryBlock contents;
    EXPECT_TRUE (userFiles::readWhole (file, 2048, contents, error)) << error;
    EXPECT_EQ (contents.getSize(), 2048u);
    EXPECT_FALSE (userFiles::readWhole (file, 2047, contents, error));
    EXPECT_TRUE (error.contains ("larger than")) << error;
    EXPECT_FALSE (userFiles::readWhole (file.getSiblingFile ("missing.bin"), 2048, contents, error));
    EXPECT_TRUE (error.contains ("no such file")) << error;
    file.deleteFile();
}

// A preferences file that cannot be read leaves the defaults, says why, and is left as it was.
TEST (EditorPreferences, ADamagedFileLeavesTheDefaultsAndIsNotTouched)
{
    const auto file = EditorPreferences::file();
    for (const char* contents : { "<MorvantisEditor formatVersion=\"1\" reduceMotion=\"1\"", "not xml at all",
                                  "<Other reduceMotion=\"1\"/>", "<MorvantisEditor reduceMotion=\"1\" reduceMotion=\"0\"/>" })
    {
        SCOPED_TRACE (contents);
        juce::String error;
        ASSERT_TRUE (userFiles::writeAtomically (file, juce::String (contents), error));
        testing::internal::CaptureStderr();
        EXPECT_FALSE (EditorPreferences::load().reduceMotion);
        const juce::String said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE (said.contains (file.getFullPathName()) && said.contains ("was not read")) << said;
        EXPECT_EQ (file.loadFileAsString(), contents);
    }

    // A later version's file keeps what this one knows.
    juce::String error;
    ASSERT_TRUE (userFiles::writeAtomically (file, juce::String ("<MorvantisEditor formatVersion=\"7\" reduceMotion=\"1\" glow=\"3\"/>"), error));
    EXPECT_TRUE (EditorPreferences::load().reduceMotion);
    file.deleteFile();
}

} // namespace morvantis::test
