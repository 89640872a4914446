/*
 * Installs one bundle in three steps: it copies the bundle under a staging name in the target
 * folder, moves any existing install aside to a backup name, and then moves the staged copy onto
 * the real name. Every move refuses to replace an existing name. installBundles runs these steps
 * for the instrument bundle and then the VST3 bundle, and stops at the first failure.
 */
#include "PluginInstallation.h"

namespace morvantis
{

bool PluginInstallation::copyPluginFrom (FileManager& files, const FileManager::Path& source,
                                         const FileManager::Path& targetFolder, std::string& error)
{
    // For example, installing "Morvantis Synth.vst3" into a VST3 folder uses "Morvantis
    // Synth.vst3.installing" and "Morvantis Synth.vst3.previous" beside it.
    const auto name = source.filename().string();
    const auto destination = targetFolder / name;
    const auto staging = targetFolder / (name + stagingSuffix);
    const auto backup = targetFolder / (name + backupSuffix);

    if (! files.createDirectories (targetFolder, error))
        return false;

    // Leftovers of an attempt that was interrupted.
    files.removeTree (staging);
    // The results are not checked: these removals only clear the two names so that the copy and
    // the non-replacing moves below can use them.
    files.removeTree (backup);

    if (! files.copyTree (source, staging, error))
        return false;

    auto movedAside = false;
    if (files.exists (destination))
    {
        // If this move fails, the staged copy stays under its staging name until the next attempt
        // removes it.
        if (! files.moveWithoutReplacing (destination, backup, error))
            return false;
        movedAside = true;
    }

    if (files.moveWithoutReplacing (staging, destination, error))
    {
        if (movedAside)
            files.removeTree (backup);
        return true;
    }

    // The swap failed: put the previous install back if its name is still free.
    if (movedAside && ! files.exists (destination))
    {
        std::string ignored;
        files.moveWithoutReplacing (backup, destination, ignored);
    }
    return false;
}

bool PluginInstallation::bundlesPresent (FileManager& files, const FileManager::Path& resources)
{
    return files.exists (resources / platform::instrumentBundleName) && files.exists (resources / platform::vst3BundleName);
}

InstallOutcome PluginInstallation::installBundles (FileManager& files, const FileManager::Path& resources,
                                                   const platform::PluginFolders& folders)
{
    InstallOutcome outcome;
    // Because && short-circuits, the VST3 bundle is not tried after an instrument failure. Both
    // steps write to the same error string, so it holds the failing step's text.
    outcome.succeeded = copyPluginFrom (files, resources / platform::instrumentBundleName, folders.instrumentFolder, outcome.error)
                     && copyPluginFrom (files, resources / platform::vst3BundleName, folders.vst3Folder, outcome.error);
    return outcome;
}

} // namespace morvantis
