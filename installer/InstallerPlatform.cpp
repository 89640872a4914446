#include "InstallerPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
 #include <fcntl.h>
 #include <sys/syscall.h>
 #include <unistd.h>
 #ifndef RENAME_NOREPLACE
  #define RENAME_NOREPLACE (1 << 0)
 #endif
#elif defined(__APPLE__)
 #include <stdio.h>
#endif

namespace morvantis::platform
{

bool renameWithoutReplacing (const std::filesystem::path& from, const std::filesystem::path& to, std::string& error)
{
#if defined(__linux__)
    const auto result = (int) syscall (SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
#elif defined(__APPLE__)
    const auto result = renamex_np (from.c_str(), to.c_str(), RENAME_EXCL);
#else
 #error "no rename that refuses to replace on this platform"
#endif

    if (result == 0)
        return true;

    error = std::strerror (errno);
    return false;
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
