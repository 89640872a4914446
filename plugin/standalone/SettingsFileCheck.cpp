/*
 * Decides whether the Standalone settings file may be loaded, and moves a refused one aside.
 * checkSettingsFile runs the raw bytes through XmlGate::parse, then runs XmlGate::check on every
 * VALUE child whose "val" text holds XML. setAsideDamagedSettingsFile renames the file whenever a
 * reason comes back.
 */
#include "standalone/SettingsFileCheck.h"

#include "presets/XmlGate.h"

#include <iostream>

namespace morvantis
{

juce::String checkSettingsFile (const juce::File& file)
{
    // A missing file is not damage: the empty result lets the app go on to create fresh settings.
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return "it cannot be read";

    juce::String error;
    const auto xml = XmlGate::parse (static_cast<const char*> (bytes.getData()), bytes.getSize(), error);
    if (xml == nullptr)
        return error;

    // JUCE reads a value as XML whenever it looks like XML: on loading the audio setup, and
    // on every save.
    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto text = value->getStringAttribute ("val");
        // Leading whitespace is skipped, so a value padded before its '<' is still checked; any
        // other text is an ordinary string and is left alone.
        if (! text.trimStart().startsWithChar ('<'))
            continue;

        const auto valueError = XmlGate::check (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (valueError.isNotEmpty())
            return "the value \"" + value->getStringAttribute ("name") + "\" is damaged (" + valueError + ")";
    }
    return {};
}

bool setAsideDamagedSettingsFile (const juce::File& file)
{
    const auto reason = checkSettingsFile (file);
    if (reason.isEmpty())
        return true;

    const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
    const auto moved = file.moveFileTo (aside);
    std::cerr << "Morvantis Synth: the settings file " << file.getFullPathName() << " is damaged (" << reason << "); "
              << (moved ? "it was moved to " + aside.getFullPathName() + " and the app starts with fresh settings"
                        : juce::String ("it could not be moved aside, so the app starts without its settings"))
              << std::endl;
    // False only when the file was refused and the rename failed; StandaloneApp then points its
    // settings at the temporary directory instead.
    return moved;
}

} // namespace morvantis
