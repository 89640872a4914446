#pragma once

#include "presets/PresetFile.h"

#include <vector>

namespace morvantis
{

/** The player's presets: one ".mvpreset" file each, in a folder per category, under
    $XDG_DATA_HOME/morvantis-synth/presets (~/.local/share/... when the variable is unset).
    Files put there by hand or by another instance count as soon as the folder is read again.

    Every name and category is checked (presetNames::check) before it becomes a path, and every
    path is checked to lie inside the folder: nothing is ever written outside it. Writes are
    atomic. Message thread or any other thread but the audio thread: this reads and writes files.
*/
class PresetLibrary
{
public:
    /** @param presetsFolder  where the presets live (by default the user's) */
    explicit PresetLibrary (juce::File presetsFolder = defaultFolder());

    static juce::File defaultFolder();
    const juce::File& getFolder() const noexcept { return folder; }

    /** A preset as the folder lists it. */
    struct Entry
    {
        juce::String name, category; // category: the folder it is in, empty for the top folder
        juce::File file;
    };

    /** Every preset that can be read, by category and then by name (ignoring case); files that
        cannot be read as presets are skipped. */
    std::vector<Entry> scan() const;

    /** The categories in use (folders holding presets), sorted. */
    juce::StringArray categories() const;

    /** Where a preset of this category and name is kept; an empty file (and the reason) if the
        name or the category cannot be used. */
    juce::File fileFor (const juce::String& category, const juce::String& name, juce::String& error) const;

    enum class Result
    {
        done,
        exists, // nothing written: a file of that name is there (save again with replaceExisting)
        failed  // nothing written, or the old file left whole; the reason is given
    };

    /** Saves the preset under its own category and name (the file name is made from the name). */
    Result save (const PresetFile& preset, bool replaceExisting, juce::String& error) const;

    /** Gives a preset a new name (and file name) in its category. */
    Result rename (const Entry& entry, const juce::String& newName, juce::String& error) const;

    /** Deletes a preset's file. */
    bool remove (const Entry& entry, juce::String& error) const;

    /** Copies a preset file from anywhere into the folder, under the category and name it holds
        ("Imported" for none), after checking that it is a preset. */
    Result import (const juce::File& source, bool replaceExisting, juce::String& error) const;

private:
    bool isInside (const juce::File& file) const;

    juce::File folder;
};

} // namespace morvantis
