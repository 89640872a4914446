/*
 * Builds a Tuning from the raw bytes of a Scala scale and an optional keyboard map, and saves and
 * restores it as XML. make() checks that each file's bytes are text, parses the scale and the map
 * (the standard map when there is none), then builds the table; any failure fills the error with
 * the name of the file at fault and returns nothing. toXml() stores the names and base64 bytes;
 * fromXml() decodes them and passes them through make() again, so a restored tuning is checked
 * exactly like a loaded file. readFile() reads a file under the same size cap.
 */
#include "core/Tuning.h"

#include "core/UserFiles.h"
#include "presets/PresetNames.h"

namespace morvantis
{
namespace
{
const char* const tuningTag = "Tuning";

/** A name as it is shown and stored: its last path part, on one line, not too long. */
juce::String cleanName (const juce::String& name)
{
    // getFileName() keeps only the last path part, so a full path is stored as just its file name;
    // a name giving no file name falls back to itself.
    auto clean = juce::File::createFileWithoutCheckingPath (name).getFileName();
    if (clean.isEmpty())
        clean = name;
    return presetNames::forDisplay (clean, 128);
}
} // namespace

std::optional<juce::String> Tuning::textOf (const juce::MemoryBlock& bytes, juce::String& why)
{
    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    // The size cap comes first, so an oversized block is refused without being scanned.
    if (size > maxFileBytes)
    {
        why = "the file is larger than 1 MB";
        return std::nullopt;
    }
    // A UTF-8 byte order mark is skipped, so it never reaches the parser as part of the first
    // line.
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    // An empty file, or one holding only the mark, becomes empty text; the scale parser decides
    // whether that is acceptable.
    if (size == 0)
        return juce::String();
    // A zero byte or invalid UTF-8 marks the file as binary.
    if (std::memchr (data, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (data, (int) size))
    {
        why = "it is not a text file (ASCII or UTF-8)";
        return std::nullopt;
    }
    return juce::String::fromUTF8 (data, (int) size);
}

std::optional<Tuning> Tuning::make (const juce::String& scaleName, const juce::MemoryBlock& scaleBytes,
                                    const juce::String& keyboardMapName, const juce::MemoryBlock& keyboardMapBytes,
                                    juce::String& error)
{
    Tuning tuning;
    tuning.scaleName = cleanName (scaleName);
    tuning.scaleBytes = juce::MemoryBlock (scaleBytes); // a copy, not an assignment: JUCE's copies an empty block with memcpy (nullptr)
    tuning.keyboardMapName = keyboardMapName.isNotEmpty() ? cleanName (keyboardMapName) : juce::String();
    // Map bytes are kept only when a map name was given; without a name any bytes passed are
    // dropped and hasKeyboardMap() stays false.
    tuning.keyboardMapBytes = tuning.hasKeyboardMap() ? juce::MemoryBlock (keyboardMapBytes) : juce::MemoryBlock();

    juce::String why;
    const auto scaleText = textOf (scaleBytes, why);
    const auto scale = scaleText ? ScalaScale::parse (*scaleText, why) : std::nullopt;
    if (! scale)
    {
        error = tuning.scaleName + ": " + why;
        return std::nullopt;
    }
    tuning.scale = *scale;

    auto map = KeyboardMap::standard();
    if (tuning.hasKeyboardMap())
    {
        const auto mapText = textOf (keyboardMapBytes, why);
        const auto parsed = mapText ? KeyboardMap::parse (*mapText, why) : std::nullopt;
        if (! parsed)
        {
            error = tuning.keyboardMapName + ": " + why;
            return std::nullopt;
        }
        map = *parsed;
    }

    // The table needs scale and map together, so its error may come from either; the message then
    // names both files.
    const auto table = TuningTable::build (tuning.scale, map, why);
    if (! table)
    {
        error = (tuning.hasKeyboardMap() ? tuning.keyboardMapName + " with " : juce::String()) + tuning.scaleName + ": " + why;
        return std::nullopt;
    }
    tuning.table = *table;
    return tuning;
}

juce::String Tuning::describe() const
{
    const auto files = scaleName + (hasKeyboardMap() ? ", " + keyboardMapName : juce::String());
    // A scale with a description shows it first with the file names in parentheses; otherwise only
    // the file names are shown.
    return (scale.description.isNotEmpty() ? presetNames::forDisplay (scale.description, 80) + " (" + files + ")" : files);
}

std::optional<juce::MemoryBlock> Tuning::readFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (! userFiles::readWhole (file, maxFileBytes, bytes, error))
        return std::nullopt;
    return bytes;
}

std::unique_ptr<juce::XmlElement> Tuning::toXml() const
{
    auto element = std::make_unique<juce::XmlElement> (tuningTag);
    element->setAttribute ("scaleName", scaleName);
    // Base64 keeps the file bytes exact in the XML, whatever characters they hold.
    element->setAttribute ("scale", juce::Base64::toBase64 (scaleBytes.getData(), scaleBytes.getSize()));
    if (hasKeyboardMap())
    {
        element->setAttribute ("keyboardMapName", keyboardMapName);
        element->setAttribute ("keyboardMap", juce::Base64::toBase64 (keyboardMapBytes.getData(), keyboardMapBytes.getSize()));
    }
    return element;
}

std::optional<Tuning> Tuning::fromXml (const juce::XmlElement& element, juce::String& error)
{
    if (! element.hasTagName (tuningTag) || ! element.hasAttribute ("scale"))
    {
        error = "it is not a tuning";
        return std::nullopt;
    }

    const auto decode = [] (const juce::String& text, juce::MemoryBlock& bytes)
    {
        // Four base64 characters carry three bytes: a text that could not fit in a file is refused unread.
        if ((size_t) text.length() > (maxFileBytes / 3 + 1) * 4 + 8)
            return false;
        juce::MemoryOutputStream decoded (bytes, false);
        return juce::Base64::convertFromBase64 (decoded, text);
    };
    juce::MemoryBlock scaleBytes, mapBytes;
    const auto mapName = element.getStringAttribute ("keyboardMapName");
    // The map is decoded only when a map name is stored, matching toXml(), which writes both
    // attributes or neither.
    if (! decode (element.getStringAttribute ("scale"), scaleBytes) || (mapName.isNotEmpty() && ! decode (element.getStringAttribute ("keyboardMap"), mapBytes)))
    {
        error = "its files are not readable";
        return std::nullopt;
    }
    // The decoded bytes go through make() like freshly read files, so a stored tuning that no
    // longer parses is refused; a missing scale name becomes "scale.scl".
    return make (element.getStringAttribute ("scaleName", "scale.scl"), scaleBytes, mapName, mapBytes, error);
}

} // namespace morvantis
