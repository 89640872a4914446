#pragma once

#include <filesystem>
#include <string>

namespace morvantis
{

/** The five file operations the install procedure relies on, and nothing else, so
    the procedure can run against a real disk or against a test double that fails on
    cue. Each reports failure with the system's own error text.
*/
class FileManager
{
public:
    using Path = std::filesystem::path;

    virtual ~FileManager() = default;

    virtual bool exists (const Path& path) = 0;

    /** Creates the folder and any missing parents; succeeds if it already exists. */
    virtual bool createDirectories (const Path& path, std::string& error) = 0;

    /** Removes a file or a whole folder tree; failure is not reported. */
    virtual void removeTree (const Path& path) = 0;

    /** Copies a file or folder tree; fails if the target exists. */
    virtual bool copyTree (const Path& from, const Path& to, std::string& error) = 0;

    /** Renames within one folder in one step; fails if the target exists. */
    virtual bool moveWithoutReplacing (const Path& from, const Path& to, std::string& error) = 0;
};

/** The real disk. */
class SystemFileManager final : public FileManager
{
public:
    /** A rename that refuses to replace its target: 0 or the system's error number. */
    using RenameFunction = int (*) (const Path& from, const Path& to);

    /** @param oneStepRename the operating system's rename, replaceable so tests can play a
                             file system that refuses it */
    explicit SystemFileManager (RenameFunction oneStepRename = nullptr);

    bool exists (const Path& path) override;
    bool createDirectories (const Path& path, std::string& error) override;
    void removeTree (const Path& path) override;
    bool copyTree (const Path& from, const Path& to, std::string& error) override;
    bool moveWithoutReplacing (const Path& from, const Path& to, std::string& error) override;

private:
    RenameFunction oneStepRename;
};

} // namespace morvantis
