/*
 * Locates the player's data and settings folders and reads and writes whole files in them. On
 * Linux and BSD each folder comes from an XDG variable or its home-folder default, plus a folder
 * of the synth's own; elsewhere both are the same folder under the platform's application-data
 * location. A write goes to a hidden temporary file beside the target, which is renamed over the
 * target only once every byte is written. A read rejects a file that is missing, too large, or
 * grows past the limit while it is being read.
 */
#include "core/UserFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace morvantis::userFiles
{
namespace
{
constexpr const char* folderName = "morvantis-synth";

/** An XDG base folder: the variable's value if it is an absolute path (the specification says
    to ignore a relative one), else the default under the home folder. */
juce::File xdgFolder (const char* variable, const char* defaultUnderHome)
{
    // An unset variable gives an empty value, which is not absolute, so the default under the home
    // folder is used.
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (defaultUnderHome);
}

juce::String systemError (const juce::String& what, const juce::File& file)
{
    // errno is read here, so this must be called right after the failing system call, before
    // anything else can change it.
    return what + " " + file.getFullPathName() + ": " + juce::String (std::strerror (errno));
}
} // namespace

juce::File dataFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile (folderName);
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Morvantis Synth");
   #endif
}

juce::File configFolder()
{
   #if JUCE_LINUX || JUCE_BSD
    return xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile (folderName);
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Morvantis Synth");
   #endif
}

bool writeAtomically (const juce::File& target, const void* data, size_t size, juce::String& error)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        error = "cannot create the folder " + folder.getFullPathName();
        return false;
    }
    if (target.isDirectory())
    {
        error = "cannot write " + target.getFullPathName() + ": it is a folder";
        return false;
    }

    // The temporary sits in the target's own folder so the final rename stays on one file system,
    // and the random hex suffix keeps two writers of the same target from sharing it.
    const auto temporary = folder.getChildFile ("." + target.getFileName() + ".partial-" + juce::String::toHexString (juce::Random().nextInt64()));

   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // O_EXCL fails rather than reuse a file already at that name, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const auto descriptor = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
    {
        error = systemError ("cannot write", temporary);
        return false;
    }

    auto ok = true;
    // write may accept fewer bytes than asked, so this loops until all are written; an interrupted
    // call is retried, and a return of zero counts as failure so the loop cannot spin forever.
    for (size_t written = 0; ok && written < size;)
    {
        const auto result = ::write (descriptor, static_cast<const char*> (data) + written, size - written);
        if (result < 0 && errno == EINTR)
            continue;
        ok = result > 0;
        if (ok)
            written += (size_t) result;
        else
            error = systemError ("cannot write", target);
    }
    // Syncing before the rename means the target's name never points at bytes that exist only in
    // memory.
    if (ok && ::fsync (descriptor) != 0)
    {
        ok = false;
        error = systemError ("cannot write", target);
    }
    // The descriptor is closed on every path, but only the first error is kept.
    if (::close (descriptor) != 0 && ok)
    {
        ok = false;
        error = systemError ("cannot write", target);
    }
    if (ok && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ok = false;
        error = systemError ("cannot replace", target);
    }
    // The target has not been touched before the rename, so removing the temporary is all a
    // failure needs.
    if (! ok)
        temporary.deleteFile();
    return ok;
   #else
    {
        juce::FileOutputStream out (temporary);
        if (! out.openedOk() || ! out.write (data, size))
        {
            error = "cannot write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage();
            temporary.deleteFile();
            return false;
        }
        out.flush();
    }
    if (! temporary.moveFileTo (target))
    {
        error = "cannot replace " + target.getFullPathName();
        temporary.deleteFile();
        return false;
    }
    return true;
   #endif
}

bool writeAtomically (const juce::File& target, const juce::String& text, juce::String& error)
{
    return writeAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
}

bool readWhole (const juce::File& file, size_t maxBytes, juce::MemoryBlock& contents, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = file.getFullPathName() + ": no such file";
        return false;
    }
    if ((size_t) file.getSize() > maxBytes)
    {
        // Integer division: a limit of 1048576 bytes reads "larger than 1024 KB".
        error = file.getFullPathName() + ": larger than " + juce::String ((juce::int64) maxBytes / 1024) + " KB";
        return false;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = file.getFullPathName() + ": " + in.getStatus().getErrorMessage();
        return false;
    }
    contents.reset();
    // Asking for one byte past the limit catches a file that grew after the size check: with a
    // limit of 1048576, reading 1048577 bytes is rejected.
    if (in.readIntoMemoryBlock (contents, (ssize_t) maxBytes + 1) > maxBytes)
    {
        error = file.getFullPathName() + ": larger than " + juce::String ((juce::int64) maxBytes / 1024) + " KB";
        return false;
    }
    return true;
}
} // namespace morvantis::userFiles
