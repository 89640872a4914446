#pragma once

#include <juce_core/juce_core.h>

namespace morvantis
{

/** Where the player's own files live, and how they are written: the one place every feature
    that keeps a file (presets, MIDI maps, the editor's preferences) goes through.

    On Linux the folders are XDG's: data under $XDG_DATA_HOME (default ~/.local/share), settings
    under $XDG_CONFIG_HOME (default ~/.config), each in a "morvantis-synth" folder of its own.
    Elsewhere, the platform's application-data folder. Message thread or any other thread but the
    audio thread: these touch the disk.
*/
namespace userFiles
{
/** The folder for the player's data (presets); not created here. */
juce::File dataFolder();

/** The folder for the player's settings (MIDI map default, editor preferences); not created here. */
juce::File configFolder();

/** Writes the bytes to a temporary file beside the target, flushes it to the disk, then
    renames it over the target: a crash leaves the old file or the new one, never half of one.
    Creates the target's folder if need be. False, with the reason in `error`, if anything
    failed; the target is then as it was. */
bool writeAtomically (const juce::File& target, const void* data, size_t size, juce::String& error);
bool writeAtomically (const juce::File& target, const juce::String& text, juce::String& error);

/** Reads a whole file of at most maxBytes. False, with the reason in `error` (it cannot be
    read, or it is larger). */
bool readWhole (const juce::File& file, size_t maxBytes, juce::MemoryBlock& contents, juce::String& error);
} // namespace userFiles

} // namespace morvantis
