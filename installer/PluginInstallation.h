#pragma once

#include "FileManager.h"
#include "InstallerPlatform.h"

namespace morvantis
{

/** The outcome of one install: on failure, the failing operation's error text (may be empty). */
struct InstallOutcome
{
    bool succeeded = false;
    std::string error;
};

/** Staged install of plug-in bundles into the user's folders, on any FileManager.

    A bundle is copied under a temporary name first and only then swapped in, with
    the previous install moved aside until the swap has worked, so the installed
    name never holds a half-copied bundle. Runs on a background thread.
*/
class PluginInstallation
{
public:
    static constexpr const char* stagingSuffix = ".installing";
    static constexpr const char* backupSuffix = ".previous";

    /** Installs source (a bundle) into targetFolder under its own name. */
    static bool copyPluginFrom (FileManager& files, const FileManager::Path& source,
                                const FileManager::Path& targetFolder, std::string& error);

    /** True if both bundles are in the resources folder. */
    static bool bundlesPresent (FileManager& files, const FileManager::Path& resources);

    /** Installs the instrument bundle, then (only if that worked) the VST3 bundle. */
    static InstallOutcome installBundles (FileManager& files, const FileManager::Path& resources,
                                          const platform::PluginFolders& folders);
};

} // namespace morvantis
