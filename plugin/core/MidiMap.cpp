/*
 * Holds the controller-to-parameter map as plain data and reads and writes it as XML. bind and
 * forget keep the rule that no two mappings conflict. fromXml rebuilds a map element by element
 * and rejects the whole of it at the first problem, with a message naming the mapping by its
 * position. parse checks size and XML before fromXml; load reads a file's bytes for parse, and
 * save writes toXml's text through userFiles.
 */
#include "core/MidiMap.h"

#include "presets/PresetNames.h"

#include "core/NumberParsing.h"
#include "core/UserFiles.h"
#include "presets/XmlGate.h"

#include <cmath>

namespace morvantis
{
namespace
{
const char* const rootTag = "MidiMap";
const char* const controlTag = "Control";

/** A whole number attribute, or nullopt for anything else (missing, fractional, text). */
std::optional<int> wholeNumber (const juce::XmlElement& element, const char* name)
{
    const auto text = element.getStringAttribute (name).trim();
    // Digits and minus signs only, at most six characters, which keeps the number well inside an
    // int; "1.5" or "74a" give nullopt.
    if (text.isEmpty() || ! text.containsOnly ("-0123456789") || text.length() > 6)
        return std::nullopt;
    return text.getIntValue();
}

/** A normalised value attribute: its default when missing, nullopt when not a number in 0-1. */
std::optional<float> normalised (const juce::XmlElement& element, const char* name, float fallback)
{
    // A missing attribute takes the fallback, but one that is present and not a finite number from
    // 0 to 1 fails the whole mapping.
    if (! element.hasAttribute (name))
        return fallback;
    const auto value = readFiniteNumber (element.getStringAttribute (name).trim());
    if (! value || *value < 0.0 || *value > 1.0)
        return std::nullopt;
    return (float) *value;
}
} // namespace

bool MidiMap::isLearnable (int cc) noexcept
{
    // Example: 0, 32, 64 and 120 give false; 1, 74 and 119 give true.
    return cc >= 1 && cc <= 119 && cc != 32 && cc != 64;
}

bool MidiMap::conflict (const Mapping& a, const Mapping& b) noexcept
{
    // Different ccs never conflict. Example: cc 74 on channel 0 and cc 74 on channel 5 conflict;
    // cc 74 on channels 3 and 5 do not.
    return a.cc == b.cc && (a.channel == b.channel || a.channel == 0 || b.channel == 0);
}

const MidiMap::Mapping* MidiMap::find (const juce::String& parameterId) const
{
    for (const auto& mapping : mappings)
        if (mapping.parameterId == parameterId)
            return &mapping;
    return nullptr;
}

juce::String MidiMap::bind (const Mapping& mapping, const std::function<juce::String (const juce::String&)>& nameOf)
{
    juce::StringArray moved;
    // The parameter's own mapping goes first, so it is never reported as moved; rebinding it to
    // the same controller gives an empty message.
    forget (mapping.parameterId);
    for (auto it = mappings.begin(); it != mappings.end();)
    {
        if (conflict (*it, mapping))
        {
            moved.add (nameOf (it->parameterId));
            // erase returns the next element, so the loop advances only when nothing is removed.
            it = mappings.erase (it);
        }
        else
            ++it;
    }
    // Appended last, so mappings keep binding order.
    mappings.push_back (mapping);

    if (moved.isEmpty())
        return {};
    // Example: binding cc 74 to Resonance while Cutoff held it gives "CC 74 moved from Cutoff to
    // Resonance.", with names from nameOf.
    return "CC " + juce::String (mapping.cc) + " moved from " + moved.joinIntoString (", ") + " to " + nameOf (mapping.parameterId) + ".";
}

void MidiMap::forget (const juce::String& parameterId)
{
    // Removes every mapping of this parameter, not only the first.
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(), [&] (const Mapping& m) { return m.parameterId == parameterId; }),
                    mappings.end());
}

std::unique_ptr<juce::XmlElement> MidiMap::toXml() const
{
    auto root = std::make_unique<juce::XmlElement> (rootTag);
    root->setAttribute ("formatVersion", formatVersion);
    for (const auto& mapping : mappings)
    {
        auto* control = root->createNewChildElement (controlTag);
        control->setAttribute ("cc", mapping.cc);
        control->setAttribute ("channel", mapping.channel);
        control->setAttribute ("parameter", mapping.parameterId);
        // min and max are written only when they differ from their defaults, and fromXml fills the
        // defaults back in when they are missing.
        if (mapping.min != 0.0f)
            control->setAttribute ("min", (double) mapping.min);
        if (mapping.max != 1.0f)
            control->setAttribute ("max", (double) mapping.max);
    }
    return root;
}

std::optional<MidiMap> MidiMap::fromXml (const juce::XmlElement& element, const juce::StringArray& parameterIds, juce::String& error)
{
    if (! element.hasTagName (rootTag))
    {
        // Tag names from the file are cut to 40 characters before they go into a message.
        error = "it is not a MIDI map (its root element is " + element.getTagName().substring (0, 40) + ", not " + rootTag + ")";
        return std::nullopt;
    }

    MidiMap map;
    int index = 0;
    // index counts every child, so messages number mappings from 1 in file order.
    for (const auto* control : element.getChildIterator())
    {
        ++index;
        const auto where = "mapping " + juce::String (index) + ": ";
        if (! control->hasTagName (controlTag))
        {
            error = where + "a " + control->getTagName().substring (0, 40) + " element where a Control belongs";
            return std::nullopt;
        }
        // Checked before the element is read, so a 129th element fails even if it is valid.
        if ((int) map.mappings.size() >= maxMappings)
        {
            error = "more than " + juce::String (maxMappings) + " mappings";
            return std::nullopt;
        }

        Mapping mapping;
        const auto cc = wholeNumber (*control, "cc");
        if (! cc || ! isLearnable (*cc))
        {
            error = where + "cc \"" + presetNames::forDisplay (control->getStringAttribute ("cc"), 20) + "\" is not a controller that can be mapped (1-119 but 32 and 64)";
            return std::nullopt;
        }
        // A missing channel means any (0); a present one must be a whole number from 0 to 16.
        const auto channel = control->hasAttribute ("channel") ? wholeNumber (*control, "channel") : std::optional<int> (0);
        if (! channel || *channel < 0 || *channel > 16)
        {
            error = where + "channel \"" + presetNames::forDisplay (control->getStringAttribute ("channel"), 20) + "\" is not 0 (any) to 16";
            return std::nullopt;
        }
        mapping.cc = *cc;
        mapping.channel = *channel;
        mapping.parameterId = control->getStringAttribute ("parameter");
        // Only IDs this instance has are accepted, so one unknown parameter fails the whole map.
        if (! parameterIds.contains (mapping.parameterId))
        {
            error = where + "no parameter is called \"" + presetNames::forDisplay (mapping.parameterId, 40) + "\"";
            return std::nullopt;
        }
        const auto min = normalised (*control, "min", 0.0f), max = normalised (*control, "max", 1.0f);
        if (! min || ! max)
        {
            error = where + "min and max must be numbers from 0 to 1";
            return std::nullopt;
        }
        mapping.min = *min;
        mapping.max = *max;

        // Each mapping is checked against the earlier ones with the rule bind keeps, so a loaded
        // map never holds a conflict; the message names the later one.
        for (const auto& other : map.mappings)
            if (conflict (other, mapping))
            {
                error = where + "CC " + juce::String (mapping.cc) + " is mapped twice on the same channel";
                return std::nullopt;
            }
        map.mappings.push_back (mapping);
    }
    return map;
}

std::optional<MidiMap> MidiMap::parse (const void* data, size_t size, const juce::StringArray& parameterIds, juce::String& error)
{
    // Empty and oversized data are refused before any XML parsing.
    if (size == 0)
    {
        error = "the file is empty";
        return std::nullopt;
    }
    if (size > maxFileBytes)
    {
        // Example: a maxFileBytes of 256 * 1024 reads as 256 KB.
        error = "the file is larger than " + juce::String ((juce::int64) maxFileBytes / 1024) + " KB";
        return std::nullopt;
    }
    juce::String why;
    const auto xml = XmlGate::parse (static_cast<const char*> (data), size, why);
    if (xml == nullptr)
    {
        error = "it is not a MIDI map (" + why + ")";
        return std::nullopt;
    }
    return fromXml (*xml, parameterIds, error);
}

std::optional<MidiMap> MidiMap::load (const juce::File& file, const juce::StringArray& parameterIds, juce::String& error)
{
    juce::MemoryBlock bytes;
    juce::String why;
    // readWhole gets the same byte limit that parse checks.
    if (! userFiles::readWhole (file, maxFileBytes, bytes, why))
    {
        error = why;
        return std::nullopt;
    }
    auto map = parse (bytes.getData(), bytes.getSize(), parameterIds, why);
    // parse's reason is prefixed with the file's full path; a read error passes on as it came.
    if (! map)
        error = file.getFullPathName() + ": " + why;
    return map;
}

bool MidiMap::save (const juce::File& file, juce::String& error) const
{
    return userFiles::writeAtomically (file, toXml()->toString(), error);
}

juce::File MidiMap::defaultFile()
{
    return userFiles::configFolder().getChildFile ("midi-map.xml");
}

} // namespace morvantis
