/*
 * Tests how the two plug-in bundles are installed from an installer's resources folder into the
 * plug-in folders under a scratch home, with every disk operation going through the FileManager
 * interface. InstallFixture builds small bundle trees, each holding a binary, a manifest and a
 * relative symlink, and checks that each target folder ends up holding exactly one complete
 * bundle. FaultyFileManager passes calls on to SystemFileManager but fails one chosen step for one
 * chosen bundle. This lets the tests show that a failure never leaves a partial bundle under the
 * installed name, and that a later healthy install clears the leftovers. The last tests give
 * SystemFileManager a rename function that answers with a chosen error and check that moves still
 * never replace anything.
 */
#include "PluginInstallation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>
#include <unistd.h>

namespace morvantis::test
{
namespace
{
namespace fs = std::filesystem;

// Creates any missing parent folders first, so a deep path can be written in one call.
void writeFile (const fs::path& path, const std::string& text)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path) << text;
}

std::string readFile (const fs::path& path)
{
    std::ifstream in (path);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

/** A new, empty folder of this run's own under the system's temporary folder: two runs of
    the tests at once never share one. */
fs::path makeScratchFolder (const std::string& purpose)
{
    // mkdtemp replaces the trailing XXXXXX in place, which is why the buffer of the string is
    // passed and the string itself is returned.
    auto pattern = (fs::temp_directory_path() / ("morvantis-" + purpose + "-XXXXXX")).string();
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a scratch folder");
    return pattern;
}

std::vector<std::string> namesIn (const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder))
        names.push_back (entry.path().filename().string());
    // Sorted, so that comparisons do not depend on the order in which the folder is listed.
    std::sort (names.begin(), names.end());
    return names;
}

/** A scratch home folder and an installer's resources with two small bundle trees. */
struct InstallFixture : ::testing::Test
{
    // Members are set up in the order they are declared: root must come first, because home,
    // resources and folders are all derived from it.
    fs::path root = makeScratchFolder ("install");
    fs::path home = root / "home";
    fs::path resources = root / "Resources";
    platform::PluginFolders folders = platform::pluginFoldersUnder (home);
    SystemFileManager disk;

    void SetUp() override
    {
        fs::create_directories (home);
        // Each test starts with "new" bundles in the resources; a test that needs an older install
        // rebuilds them itself.
        makeBundles ("new");
    }

    void TearDown() override { fs::remove_all (root); }

    void makeBundles (const std::string& version)
    {
        for (const char* name : { platform::instrumentBundleName, platform::vst3BundleName })
        {
            // Old contents are removed first, so a rebuilt tree holds only this version's files.
            fs::remove_all (resources / name);
            writeFile (resources / name / "Contents" / "binary.so", "binary " + version);
            writeFile (resources / name / "manifest.ttl", "manifest " + version);
            // A relative symlink inside each bundle; expectInstalled checks it is still a symlink
            // after installing.
            fs::create_symlink ("Contents/binary.so", resources / name / "link");
        }
    }

    InstallOutcome install (FileManager& files) { return PluginInstallation::installBundles (files, resources, folders); }

    void expectInstalled (const std::string& version)
    {
        for (auto [folder, name] : { std::pair { folders.instrumentFolder, platform::instrumentBundleName },
                                     std::pair { folders.vst3Folder, platform::vst3BundleName } })
        {
            SCOPED_TRACE (name);
            // Exactly one entry per folder means no backup or half-copied leftovers remain next to
            // the bundle.
            EXPECT_EQ (namesIn (folder), std::vector<std::string> { name });
            EXPECT_EQ (readFile (folder / name / "Contents" / "binary.so"), "binary " + version);
            EXPECT_TRUE (fs::is_symlink (folder / name / "link"));
        }
    }
};

/** Passes every operation to the disk, except the one told to fail. */
struct FaultyFileManager : FileManager
{
    enum class Step { none, create, copy, moveAside, finalMove };

    // An empty onlyFor makes the chosen step fail for every path.
    explicit FaultyFileManager (Step failing, const std::string& onlyFor = {}) : failAt (failing), bundle (onlyFor) {}

    bool exists (const Path& path) override { return disk.exists (path); }
    void removeTree (const Path& path) override { disk.removeTree (path); }

    bool createDirectories (const Path& path, std::string& error) override
    {
        return fails (Step::create, path, error) ? false : disk.createDirectories (path, error);
    }

    bool copyTree (const Path& from, const Path& to, std::string& error) override
    {
        if (! fails (Step::copy, to, error))
            return disk.copyTree (from, to, error);
        // The copy runs in full, then loses its manifest, so the destination holds an incomplete
        // bundle while the call reports failure.
        disk.copyTree (from, to, error); // a partial copy is left behind, as a full disk would
        fs::remove (to / "manifest.ttl");
        error = "injected copy failure";
        return false;
    }

    bool moveWithoutReplacing (const Path& from, const Path& to, std::string& error) override
    {
        // A destination ending in backupSuffix is the installed bundle being moved aside; any
        // other destination is the final move into place.
        const auto step = to.extension() == PluginInstallation::backupSuffix ? Step::moveAside : Step::finalMove;
        const auto isRollback = from.extension() == PluginInstallation::backupSuffix;
        // A move out of a backup path is a rollback and is never failed, so the previous bundle
        // can always be put back.
        return (! isRollback && fails (step, to, error)) ? false : disk.moveWithoutReplacing (from, to, error);
    }

    bool fails (Step step, const Path& path, std::string& error)
    {
        // Only the chosen step fails, and with a bundle name given the path must contain it; the
        // create step is exempt here because it is matched below.
        if (step != failAt || (! bundle.empty() && path.string().find (bundle) == std::string::npos && step != Step::create))
            return false;
        // Folder creation is matched by the substring ".vst3" or ".lv2", picked by whether the
        // chosen bundle is the VST3 one, rather than by the bundle name.
        if (step == Step::create && ! bundle.empty() && path.string().find (bundle == platform::vst3BundleName ? ".vst3" : ".lv2") == std::string::npos)
            return false;
        error = "injected failure";
        return true;
    }

    SystemFileManager disk;
    Step failAt;
    std::string bundle;
};
} // namespace

TEST_F (InstallFixture, FirstInstallCreatesTheFoldersAndLeavesOneBundleEach)
{
    const auto outcome = install (disk);
    ASSERT_TRUE (outcome.succeeded) << outcome.error;
    expectInstalled ("new");
}

TEST_F (InstallFixture, ReinstallReplacesTheOldBundleEntirely)
{
    makeBundles ("old");
    ASSERT_TRUE (install (disk).succeeded);
    // A file that only the old install has; a real replacement must not keep it.
    writeFile (folders.vst3Folder / platform::vst3BundleName / "stale-extra-file", "from the old version");

    makeBundles ("new");
    ASSERT_TRUE (install (disk).succeeded);
    expectInstalled ("new");
    EXPECT_FALSE (fs::exists (folders.vst3Folder / platform::vst3BundleName / "stale-extra-file"));
}

TEST_F (InstallFixture, StaleLeftoversAreRemovedFirst)
{
    for (auto [folder, name] : { std::pair { folders.instrumentFolder, std::string (platform::instrumentBundleName) },
                                 std::pair { folders.vst3Folder, std::string (platform::vst3BundleName) } })
    {
        // Leftovers as an interrupted install would leave them, under the suffixes .installing and
        // .previous, next to each bundle.
        writeFile (folder / (name + ".installing") / "half", "interrupted copy");
        writeFile (folder / (name + ".previous") / "old", "interrupted swap");
    }
    ASSERT_TRUE (install (disk).succeeded);
    expectInstalled ("new");
}

TEST_F (InstallFixture, AFolderThatCannotBeCreatedFailsWithTheSystemsReason)
{
    // A plain file where the instrument folder should be makes directory creation fail with the
    // system's "Not a directory".
    writeFile (folders.instrumentFolder, "a file where the folder should be");
    const auto outcome = install (disk);
    EXPECT_FALSE (outcome.succeeded);
    EXPECT_NE (outcome.error.find ("Not a directory"), std::string::npos) << outcome.error;
    EXPECT_NE (outcome.error.find (folders.instrumentFolder.string()), std::string::npos) << outcome.error;
    // The VST3 folder is never created, so the install stops at the first failure.
    EXPECT_FALSE (fs::exists (folders.vst3Folder));
}

TEST_F (InstallFixture, MissingBundlesAreNoticedBeforeAnythingIsWritten)
{
    EXPECT_TRUE (PluginInstallation::bundlesPresent (disk, resources));
    fs::remove_all (resources / platform::vst3BundleName);
    EXPECT_FALSE (PluginInstallation::bundlesPresent (disk, resources));
    // The check only reads the resources; nothing appears in the home folder.
    EXPECT_TRUE (namesIn (home).empty());
}

TEST_F (InstallFixture, AFailingSecondBundleLeavesTheFirstInstalled)
{
    // Only the VST3 copy fails, after the instrument bundle has been installed.
    FaultyFileManager files (FaultyFileManager::Step::copy, platform::vst3BundleName);
    const auto outcome = install (files);
    EXPECT_FALSE (outcome.succeeded);
    EXPECT_EQ (outcome.error, "injected copy failure");
    EXPECT_EQ (namesIn (folders.instrumentFolder), std::vector<std::string> { platform::instrumentBundleName });
    EXPECT_FALSE (fs::exists (folders.vst3Folder / platform::vst3BundleName));

    // A retry with a healthy disk installs both.
    ASSERT_TRUE (install (disk).succeeded);
    expectInstalled ("new");
}

TEST_F (InstallFixture, NoStepFailureLeavesAPartialBundleUnderTheInstalledName)
{
    using Step = FaultyFileManager::Step;
    struct Case { Step step; bool previousStaysInstalled; };

    for (const auto& c : { Case { Step::create, true }, Case { Step::copy, true }, Case { Step::moveAside, true },
                           Case { Step::finalMove, true } })
    {
        SCOPED_TRACE ((int) c.step);
        // Each case first installs "old" bundles with a healthy disk, then rebuilds the resources
        // as "new".
        makeBundles ("old");
        ASSERT_TRUE (install (disk).succeeded);
        makeBundles ("new");

        FaultyFileManager files (c.step, platform::vst3BundleName);
        std::string error;
        // copyPluginFrom is called for the VST3 bundle alone, so its error is the injected one.
        const auto ok = PluginInstallation::copyPluginFrom (files, resources / platform::vst3BundleName, folders.vst3Folder, error);
        EXPECT_FALSE (ok);
        // rfind from position 0 checks that the error starts with "injected".
        EXPECT_EQ (error.rfind ("injected", 0), 0u) << error;

        // The installed name holds the complete previous bundle, never a partial one.
        const auto installed = folders.vst3Folder / platform::vst3BundleName;
        ASSERT_TRUE (fs::exists (installed));
        EXPECT_EQ (readFile (installed / "Contents" / "binary.so"), "binary old");
        EXPECT_EQ (readFile (installed / "manifest.ttl"), "manifest old");
        // No backup copy remains beside the installed bundle after the failure.
        EXPECT_FALSE (fs::exists (folders.vst3Folder / (std::string (platform::vst3BundleName) + ".previous")));

        // The next attempt clears whatever was left and succeeds.
        ASSERT_TRUE (install (disk).succeeded);
        expectInstalled ("new");
    }
}

/** How the one-step rename answers: it works (0), or the file system refuses it with this error. */
class FileManagerMoves : public ::testing::TestWithParam<int>
{
};

// Each error value becomes its own plain function, which is what a RenameFunction can hold.
template <int error>
int refuseOneStepRename (const fs::path&, const fs::path&) { return error; }

SystemFileManager::RenameFunction renameAnswering (int error)
{
    switch (error)
    {
        case EINVAL:  return refuseOneStepRename<EINVAL>;
        case ENOTSUP: return refuseOneStepRename<ENOTSUP>;
        case ENOSYS:  return refuseOneStepRename<ENOSYS>;
        // 0 gives nullptr, the case where the one-step rename is expected to work.
        default:      return nullptr;
    }
}

// On a file system that refuses the one-step rename (EINVAL on NFS and FUSE, ENOTSUP or
// ENOSYS elsewhere) the fallback makes the same promise: it moves, and it never replaces.
INSTANTIATE_TEST_SUITE_P (OneStepRenameWorksOrIsRefused, FileManagerMoves, ::testing::Values (0, EINVAL, ENOTSUP, ENOSYS));

TEST_P (FileManagerMoves, MovesAndCopiesNeverReplace)
{
    const auto root = makeScratchFolder ("file-manager");
    writeFile (root / "a" / "file", "a");
    writeFile (root / "b" / "file", "b");
    writeFile (root / "single", "single");
    writeFile (root / "taken", "taken");
    fs::create_directories (root / "empty");
    SystemFileManager disk (renameAnswering (GetParam()));
    std::string error;

    // A folder that already has content is not replaced, and the error names the clash with
    // "exists".
    EXPECT_FALSE (disk.moveWithoutReplacing (root / "a", root / "b", error));
    EXPECT_NE (error.find ("exists"), std::string::npos) << error;
    EXPECT_EQ (readFile (root / "b" / "file"), "b");

    error.clear();
    EXPECT_FALSE (disk.copyTree (root / "a", root / "b", error));
    EXPECT_NE (error.find ("exists"), std::string::npos) << error;
    EXPECT_EQ (readFile (root / "b" / "file"), "b");

    // A copy and then a move into free names both succeed, and the move leaves no source behind.
    EXPECT_TRUE (disk.copyTree (root / "a", root / "c", error)) << error;
    EXPECT_TRUE (disk.moveWithoutReplacing (root / "c", root / "d", error)) << error;
    EXPECT_EQ (readFile (root / "d" / "file"), "a");
    EXPECT_FALSE (fs::exists (root / "c"));

    // Neither a file nor an empty folder is replaced; a single file moves.
    error.clear();
    EXPECT_FALSE (disk.moveWithoutReplacing (root / "single", root / "taken", error));
    EXPECT_NE (error.find ("exists"), std::string::npos) << error;
    EXPECT_EQ (readFile (root / "taken"), "taken");
    // A target that is an empty folder is refused as well; the source keeps its file.
    EXPECT_FALSE (disk.moveWithoutReplacing (root / "d", root / "empty", error));
    EXPECT_TRUE (fs::is_empty (root / "empty"));
    EXPECT_EQ (readFile (root / "d" / "file"), "a");
    EXPECT_TRUE (disk.moveWithoutReplacing (root / "single", root / "moved", error)) << error;
    EXPECT_EQ (readFile (root / "moved"), "single");
    EXPECT_FALSE (fs::exists (root / "single"));

    // A source that is not there fails with the system's reason and leaves no claim behind.
    EXPECT_FALSE (disk.moveWithoutReplacing (root / "missing", root / "claimed", error));
    EXPECT_FALSE (fs::exists (root / "claimed"));
    fs::remove_all (root);
}

// Any other error of the one-step rename is a real failure: reported as it is, with no
// second attempt that could hide it, and nothing moved.
TEST (FileManager, OtherRenameErrorsAreReportedNotWorkedAround)
{
    const auto root = makeScratchFolder ("file-manager-errors");
    writeFile (root / "a" / "file", "a");
    // EACCES is not one of the refusals that have a fallback.
    SystemFileManager disk (refuseOneStepRename<EACCES>);
    std::string error;
    EXPECT_FALSE (disk.moveWithoutReplacing (root / "a", root / "b", error));
    // The message carries the system's own text for EACCES.
    EXPECT_NE (error.find (std::strerror (EACCES)), std::string::npos) << error;
    EXPECT_EQ (readFile (root / "a" / "file"), "a");
    EXPECT_FALSE (fs::exists (root / "b"));
    fs::remove_all (root);
}

TEST (FileManager, AnInstallSucceedsWhereTheOneStepRenameIsRefused)
{
    // The resources hold only a manifest per bundle, whose text is the bundle's own name.
    const auto root = makeScratchFolder ("install-no-renameat2");
    for (const char* name : { platform::instrumentBundleName, platform::vst3BundleName })
        writeFile (root / "Resources" / name / "manifest.ttl", name);
    SystemFileManager disk (refuseOneStepRename<EINVAL>);

    // The second pass must replace the first install while every one-step rename is refused.
    for (int attempt = 0; attempt < 2; ++attempt) // a first install, then a reinstall over it
    {
        const auto outcome = PluginInstallation::installBundles (disk, root / "Resources", platform::pluginFoldersUnder (root / "home"));
        EXPECT_TRUE (outcome.succeeded) << outcome.error;
    }
    const auto folders = platform::pluginFoldersUnder (root / "home");
    EXPECT_EQ (readFile (folders.vst3Folder / platform::vst3BundleName / "manifest.ttl"), platform::vst3BundleName);
    // Only the bundle itself remains; nothing from the replacement is left beside it.
    EXPECT_EQ (namesIn (folders.vst3Folder), std::vector<std::string> { platform::vst3BundleName });
    fs::remove_all (root);
}

} // namespace morvantis::test
