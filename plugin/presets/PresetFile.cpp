/*
 * Converts a preset between the processor's parameter state and a standalone XML document.
 * fromState and toText turn the live state into text. load reads the bytes under a size cap, and
 * parse checks them step by step before filling a PresetFile. applyTo hands the stored state
 * element to StateSerializer. Each failure returns nullopt or false with a readable reason in
 * `error`.
 */
#include "presets/PresetFile.h"

#include "core/UserFiles.h"
#include "presets/PresetNames.h"
#include "presets/StateSerializer.h"
#include "presets/XmlGate.h"

namespace morvantis
{
namespace
{
const char* const rootTag = "MorvantisPreset";
const char* const stateTag = "MORVANTIS_STATE";
} // namespace

PresetFile PresetFile::fromState (juce::AudioProcessorValueTreeState& state, const juce::String& name, const juce::String& category)
{
    PresetFile preset;
    preset.name = name;
    preset.category = category;
    preset.parameters = StateSerializer::createParameterElement (state);
    return preset;
}

juce::String PresetFile::toText() const
{
    juce::XmlElement root (rootTag);
    root.setAttribute ("formatVersion", formatVersion);
    root.setAttribute ("name", name);
    root.setAttribute ("category", category);
    // The author and comment attributes are omitted when empty.
    if (author.isNotEmpty())
        root.setAttribute ("author", author);
    if (comment.isNotEmpty())
        root.setAttribute ("comment", comment);
    // Without parameters the root is still written, but parse would later refuse it for having no
    // state element.
    if (parameters != nullptr)
        root.addChildElement (new juce::XmlElement (*parameters));
    return root.toString();
}

std::optional<PresetFile> PresetFile::parse (const void* data, size_t size, juce::String& error)
{
    // The size checks run before any parsing, so oversized input never reaches the XML parser.
    if (size == 0)
    {
        error = "the file is empty";
        return std::nullopt;
    }
    if (size > maxBytes)
    {
        // maxBytes / 1024 prints as 1024 KB.
        error = "the file is larger than " + juce::String ((juce::int64) maxBytes / 1024) + " KB";
        return std::nullopt;
    }

    juce::String why;
    const auto xml = XmlGate::parse (static_cast<const char*> (data), size, why);
    if (xml == nullptr)
    {
        error = "it is not a preset file (" + why + ")";
        return std::nullopt;
    }
    if (! xml->hasTagName (rootTag))
    {
        // The unexpected tag name is cut to 40 characters to keep the message short.
        error = "it is not a preset file (its root element is " + xml->getTagName().substring (0, 40) + ", not " + rootTag + ")";
        return std::nullopt;
    }

    const juce::XmlElement* state = nullptr;
    int states = 0;
    // Counts every matching child rather than stopping at the first, so a file with two state
    // elements is refused instead of one being used quietly.
    for (const auto* child : xml->getChildWithTagNameIterator (stateTag))
    {
        state = child;
        ++states;
    }
    if (states != 1)
    {
        error = states == 0 ? "the preset holds no sound (no " + juce::String (stateTag) + " element)"
                            : "the preset holds more than one " + juce::String (stateTag) + " element";
        return std::nullopt;
    }

    PresetFile preset;
    preset.name = presetNames::forDisplay (xml->getStringAttribute ("name"));
    preset.category = presetNames::forDisplay (xml->getStringAttribute ("category"));
    // Author and comment get their own length caps of 256 and 4096; name and category use
    // forDisplay's default cap.
    preset.author = presetNames::forDisplay (xml->getStringAttribute ("author"), 256);
    preset.comment = presetNames::forDisplay (xml->getStringAttribute ("comment"), 4096);
    // A deep copy, so the preset stays valid after xml is freed on return.
    preset.parameters = std::make_shared<juce::XmlElement> (*state);
    return preset;
}

std::optional<PresetFile> PresetFile::load (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock bytes;
    juce::String why;
    // readWhole's message is passed on unchanged, while a parse failure below is prefixed with the
    // full path.
    if (! userFiles::readWhole (file, maxBytes, bytes, why))
    {
        error = why;
        return std::nullopt;
    }

    auto preset = parse (bytes.getData(), bytes.getSize(), why);
    if (! preset)
    {
        error = file.getFullPathName() + ": " + why;
        return std::nullopt;
    }
    // A file with an empty name takes its displayed name from the file name.
    if (preset->name.isEmpty())
        preset->name = presetNames::forDisplay (file.getFileNameWithoutExtension());
    return preset;
}

bool PresetFile::save (const juce::File& file, juce::String& error) const
{
    return userFiles::writeAtomically (file, toText(), error);
}

void PresetFile::applyTo (juce::AudioProcessorValueTreeState& state) const
{
    // With no parameters, nothing changes.
    if (parameters != nullptr)
        StateSerializer::applyParameterElement (state, *parameters);
}

} // namespace morvantis
