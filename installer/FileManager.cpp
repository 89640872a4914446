#include "FileManager.h"

#include "InstallerPlatform.h"

#include <system_error>

namespace morvantis
{
namespace fs = std::filesystem;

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
    std::string reason;
    if (platform::renameWithoutReplacing (from, to, reason))
        return true;

    error = "Could not move \"" + from.filename().string() + "\" to \"" + to.filename().string() + "\": " + reason;
    return false;
}

} // namespace morvantis
