#include "InstallerPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
 #include <sys/syscall.h>
 #ifndef RENAME_NOREPLACE
  #define RENAME_NOREPLACE (1 << 0)
 #endif
#elif defined(__APPLE__)
 #include <stdio.h>
#endif

namespace morvantis::platform
{

int renameWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to)
{
#if defined(__linux__)
    const auto result = (int) syscall (SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#elif defined(__APPLE__)
    const auto result = renamex_np (from.c_str(), to.c_str(), RENAME_EXCL);
#else
 #error "no rename that refuses to replace on this platform"
#endif

    return result == 0 ? 0 : errno;
}

int renameByClaimingTarget (const std::filesystem::path& from, const std::filesystem::path& to)
{
    struct stat source {};
    if (lstat (from.c_str(), &source) != 0)
        return errno;

    if (! S_ISDIR (source.st_mode))
    {
        // link() never replaces; once both names exist, dropping the old one is the move.
        if (link (from.c_str(), to.c_str()) != 0)
            return errno;
        if (unlink (from.c_str()) != 0)
        {
            const auto error = errno;
            unlink (to.c_str());
            return error;
        }
        return 0;
    }

    // mkdir() never replaces either. rename() may then replace the empty folder just
    // made, and nothing else: the name was ours from the mkdir on.
    if (mkdir (to.c_str(), 0700) != 0)
        return errno;
    if (rename (from.c_str(), to.c_str()) != 0)
    {
        const auto error = errno;
        rmdir (to.c_str());
        return error;
    }
    return 0;
}

PluginFolders pluginFoldersUnder (const std::filesystem::path& home)
{
#if defined(__APPLE__)
    const auto plugIns = home / "Library" / "Audio" / "Plug-Ins";
    return { plugIns / "Components", plugIns / "VST3", plugIns };
#else
    return { home / ".lv2", home / ".vst3", home / ".vst3" };
#endif
}

} // namespace morvantis::platform
