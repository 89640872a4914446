#include "FileManager.h"

#include "InstallerPlatform.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace morvantis
{
namespace fs = std::filesystem;

SystemFileManager::SystemFileManager (RenameFunction rename)
    : oneStepRename (rename != nullptr ? rename : platform::renameWithoutReplacing)
{
}

bool SystemFileManager::exists (const Path& path)
{
    std::error_code ignored;
    return fs::exists (fs::symlink_status (path, ignored));
}

bool SystemFileManager::createDirectories (const Path& path, std::string& error)
{
    std::error_code code;
    fs::create_directories (path, code);
    if (code || ! fs::is_directory (path))
    {
        error = code ? code.message() : "Not a directory";
        error = "Could not create the folder \"" + path.string() + "\": " + error;
        return false;
    }
    return true;
}

void SystemFileManager::removeTree (const Path& path)
{
    std::error_code ignored;
    fs::remove_all (path, ignored);
}

bool SystemFileManager::copyTree (const Path& from, const Path& to, std::string& error)
{
    std::error_code code;
    const auto describe = [&] (const std::error_code& c)
    {
        error = "Could not copy \"" + from.filename().string() + "\" to \"" + to.parent_path().string() + "\": " + c.message();
        return false;
    };

    if (fs::exists (fs::symlink_status (to, code)))
        return describe (std::make_error_code (std::errc::file_exists));

    if (fs::is_directory (from, code))
    {
        // create_directory reports an existing target as success, so it is checked above;
        // the copy itself keeps links inside the bundle as links.
        if (! fs::create_directory (to, code) || code)
            return describe (code ? code : std::make_error_code (std::errc::file_exists));
        fs::copy (from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    }
    else
    {
        fs::copy_file (from, to, fs::copy_options::none, code);
    }

    return code ? describe (code) : true;
}

bool SystemFileManager::moveWithoutReplacing (const Path& from, const Path& to, std::string& error)
{
    auto result = oneStepRename (from, to);

    // NFS, sshfs and other FUSE file systems, and some encrypted homes, refuse the
    // one-step form outright; the move is then made in two steps that still never replace.
    if (result == EINVAL || result == ENOTSUP || result == ENOSYS)
        result = platform::renameByClaimingTarget (from, to);

    if (result == 0)
        return true;

    error = "Could not move \"" + from.filename().string() + "\" to \"" + to.filename().string() + "\": " + std::strerror (result);
    return false;
}

} // namespace morvantis
