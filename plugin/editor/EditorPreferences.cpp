/*
 * Reads and writes the per-user editor preferences as one small XML element. load() starts from
 * default values and keeps them unless the file exists, is read whole within the size limit,
 * parses, and has the expected root tag; only then is reduceMotion taken from it. save() builds a
 * fresh element holding only the format version and the flag.
 */
#include "editor/EditorPreferences.h"

#include "core/UserFiles.h"
#include "presets/XmlGate.h"

#include <iostream>

namespace morvantis
{
namespace
{
// Size limit in bytes handed to readWhole: 64 * 1024 = 65536.
constexpr size_t largestFile = 64 * 1024;
const char* const rootTag = "MorvantisEditor";
} // namespace

juce::File EditorPreferences::file()
{
    return userFiles::configFolder().getChildFile ("editor.xml");
}

EditorPreferences EditorPreferences::load()
{
    EditorPreferences preferences;
    const auto source = file();
    if (! source.existsAsFile())
        return preferences;

    juce::MemoryBlock bytes;
    juce::String error;
    std::unique_ptr<juce::XmlElement> xml;
    if (userFiles::readWhole (source, largestFile, bytes, error))
        xml = XmlGate::parse (static_cast<const char*> (bytes.getData()), bytes.getSize(), error);

    // A parsed document with another root element is also a failure, with its own reason, so it
    // takes the same defaults path below.
    if (xml != nullptr && ! xml->hasTagName (rootTag))
        error = "its root element is not " + juce::String (rootTag);
    if (xml == nullptr || error.isNotEmpty())
    {
        std::cerr << "Morvantis Synth: " << source.getFullPathName() << " was not read (" << error << "); the editor starts with its defaults" << std::endl;
        return preferences;
    }

    // A missing attribute reads as false; formatVersion is written by save but not checked here.
    preferences.reduceMotion = xml->getBoolAttribute ("reduceMotion", false);
    return preferences;
}

bool EditorPreferences::save (juce::String& error) const
{
    juce::XmlElement xml (rootTag);
    xml.setAttribute ("formatVersion", formatVersion);
    // Stored as 1 or 0.
    xml.setAttribute ("reduceMotion", reduceMotion ? 1 : 0);
    return userFiles::writeAtomically (file(), xml.toString(), error);
}

} // namespace morvantis
