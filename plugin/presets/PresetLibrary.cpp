/*
 * Keeps the player's presets as files in one folder and its first-level subfolders, each subfolder
 * being a category, and lists, saves, renames, deletes and imports them. scan reads each matching
 * file through nameIn and sorts the entries, and categories builds on scan. A category or name
 * becomes a path only after presetNames::check passes it and isInside confirms the joined path
 * lies under the folder. save goes through fileFor, and import hands its cleaned preset to save.
 * The class holds only the folder, so every call reads the disk afresh.
 */
#include "presets/PresetLibrary.h"

#include "core/UserFiles.h"
#include "presets/PresetNames.h"
#include "presets/XmlGate.h"

namespace morvantis
{
namespace
{
/** The name a preset file gives itself (its file name where it gives none); empty for a file
    that is not a readable preset, which the list leaves out. */
juce::String nameIn (const juce::File& file)
{
    juce::MemoryBlock bytes;
    juce::String error;
    if (! userFiles::readWhole (file, PresetFile::maxBytes, bytes, error))
        return {};
    const auto preset = PresetFile::parse (bytes.getData(), bytes.getSize(), error);
    if (! preset)
        return {};
    // A stored name is used as it is; only the fallback from the file name goes through
    // forDisplay.
    return preset->name.isNotEmpty() ? preset->name : presetNames::forDisplay (file.getFileNameWithoutExtension());
}

bool lessIgnoringCase (const juce::String& a, const juce::String& b)
{
    const auto order = a.compareIgnoreCase (b);
    // Ties that differ only in case fall back to exact comparison, which puts "Pad" before "pad"
    // because uppercase letters compare lower. This keeps the order strict for std::sort.
    return order != 0 ? order < 0 : a < b;
}
} // namespace

PresetLibrary::PresetLibrary (juce::File presetsFolder) : folder (std::move (presetsFolder)) {}

juce::File PresetLibrary::defaultFolder()
{
    return userFiles::dataFolder().getChildFile ("presets");
}

bool PresetLibrary::isInside (const juce::File& file) const
{
    // Judged by path at any depth below the folder; the folder itself does not count as inside.
    return file.isAChildOf (folder);
}

std::vector<PresetLibrary::Entry> PresetLibrary::scan() const
{
    std::vector<Entry> entries;
    // A missing folder gives an empty list, not an error.
    if (! folder.isDirectory())
        return entries;

    const auto wildcard = juce::String ("*") + PresetFile::extension;
    const auto addFrom = [&] (const juce::File& directory, const juce::String& category)
    {
        // Not recursive: only files lying directly in this directory and matching the extension.
        for (const auto& found : juce::RangedDirectoryIterator (directory, false, wildcard, juce::File::findFiles))
            if (const auto name = nameIn (found.getFile()); name.isNotEmpty())
                entries.push_back ({ name, category, found.getFile() });
    };

    // Top-level files get an empty category, and only first-level subfolders are read as
    // categories.
    addFrom (folder, {});
    for (const auto& found : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        if (presetNames::check (found.getFile().getFileName(), "category").isEmpty())
            addFrom (found.getFile(), found.getFile().getFileName());

    // The empty category sorts before every named one. The file name breaks ties between equal
    // names, so repeated scans give the same order.
    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
    {
        if (a.category != b.category)
            return lessIgnoringCase (a.category, b.category);
        if (a.name != b.name)
            return lessIgnoringCase (a.name, b.name);
        return a.file.getFileName() < b.file.getFileName();
    });
    return entries;
}

juce::StringArray PresetLibrary::categories() const
{
    juce::StringArray names;
    // Each call runs a full scan. A folder with no readable preset is not listed, and the order
    // follows scan's sort.
    for (const auto& entry : scan())
        if (entry.category.isNotEmpty())
            names.addIfNotAlreadyThere (entry.category);
    return names;
}

juce::File PresetLibrary::fileFor (const juce::String& category, const juce::String& name, juce::String& error) const
{
    // Both parts are checked before any path is built, category first; the first refusal is the
    // one reported.
    for (const auto& [text, what] : { std::pair { category, "category" }, std::pair { name, "name" } })
        if (const auto why = presetNames::check (text, what); why.isNotEmpty())
        {
            error = why;
            return {};
        }

    // check refuses an empty category, so this path always lies in a subfolder, never in the top
    // folder.
    const auto file = folder.getChildFile (category).getChildFile (name + PresetFile::extension);
    if (! isInside (file))
    {
        error = "The name would leave the presets folder.";
        return {};
    }
    return file;
}

PresetLibrary::Result PresetLibrary::save (const PresetFile& preset, bool replaceExisting, juce::String& error) const
{
    const auto file = fileFor (preset.category, preset.name, error);
    // fileFor signals failure with a default File and has already set error.
    if (file == juce::File())
        return Result::failed;
    if (file.exists() && ! replaceExisting)
    {
        error = "A preset named \"" + preset.name + "\" is already in " + preset.category + ".";
        return Result::exists;
    }
    return preset.save (file, error) ? Result::done : Result::failed;
}

PresetLibrary::Result PresetLibrary::rename (const Entry& entry, const juce::String& newName, juce::String& error) const
{
    // Entry is public and can be built by a caller, so its file is checked here and not assumed to
    // come from scan.
    if (! isInside (entry.file))
    {
        error = "The preset is not in the presets folder.";
        return Result::failed;
    }
    auto preset = PresetFile::load (entry.file, error);
    if (! preset)
        return Result::failed;

    // It stays in its folder: a category, or the top folder.
    if (const auto why = presetNames::check (newName, "name"); why.isNotEmpty())
    {
        error = why;
        return Result::failed;
    }
    // getSiblingFile keeps the preset in its current directory, so only the file name changes.
    const auto target = entry.file.getSiblingFile (newName + PresetFile::extension);
    if (! isInside (target))
    {
        error = "The name would leave the presets folder.";
        return Result::failed;
    }
    // Renaming to its own name makes target equal the old file. That is allowed and simply
    // rewrites the file in place.
    if (target.exists() && target != entry.file)
    {
        error = "A preset named \"" + newName + "\" is already there.";
        return Result::exists;
    }

    preset->name = newName;
    // The category comes from the entry's folder, not from what the file stored.
    preset->category = entry.category;
    // The new file is written before the old one is deleted, so a failed write leaves the original
    // in place.
    if (! preset->save (target, error))
        return Result::failed;
    if (target != entry.file && ! entry.file.deleteFile())
    {
        error = "The preset was saved as \"" + newName + "\", but its old file could not be deleted: " + entry.file.getFullPathName();
        return Result::failed;
    }
    return Result::done;
}

bool PresetLibrary::remove (const Entry& entry, juce::String& error) const
{
    // The extension test keeps remove from deleting a file that is not a preset but sits under the
    // folder.
    if (! isInside (entry.file) || ! entry.file.hasFileExtension (PresetFile::extension))
    {
        error = "The preset is not in the presets folder.";
        return false;
    }
    if (! entry.file.deleteFile())
    {
        error = "Could not delete " + entry.file.getFullPathName() + ".";
        return false;
    }
    return true;
}

PresetLibrary::Result PresetLibrary::import (const juce::File& source, bool replaceExisting, juce::String& error) const
{
    auto preset = PresetFile::load (source, error);
    if (! preset)
        return Result::failed;

    // A shared file's own name and category may not be usable as paths: made safe here, where
    // the user sees the result in the list straight away.
    if (presetNames::check (preset->category, "category").isNotEmpty())
        preset->category = "Imported";
    // Fallback built from the source's file name, with slashes turned into '-' and dots into '_':
    // "My.Bass v2" becomes "My_Bass v2".
    if (presetNames::check (preset->name, "name").isNotEmpty())
        preset->name = presetNames::forDisplay (source.getFileNameWithoutExtension().replaceCharacters ("/\\.", "--_"));
    // After that cleanup, only an empty result can still fail here, for example a file name made
    // of spaces alone.
    if (presetNames::check (preset->name, "name").isNotEmpty())
        preset->name = "Imported preset";
    return save (*preset, replaceExisting, error);
}

} // namespace morvantis
