#include "presets/StateSerializer.h"

#include "presets/PresetNames.h"
#include "presets/XmlGate.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cmath>
#include <string>

namespace morvantis
{
namespace
{
const juce::Identifier formatVersionId ("formatVersion");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier valueId ("value");
const juce::Identifier idId ("id");
const juce::Identifier presetNameId ("presetName");
const juce::Identifier presetEditedId ("presetEdited");
const char* const midiMapTag = "MidiMap";
const char* const tuningTag = "Tuning";

/** The document inside JUCE's framing of a state block (a magic number, the text's length,
    the UTF-8 text and a zero), read exactly as JUCE's getXmlFromBinary() reads it, but only
    once the text has passed the XML gate. Null for anything else. */
std::unique_ptr<juce::XmlElement> readFramedXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    constexpr int headerSize = 8;
    if (sizeInBytes <= headerSize || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return {};

    // The length may claim more than the block holds, and JUCE's reader stops at the first zero.
    const auto* text = static_cast<const char*> (data) + headerSize;
    const auto available = (size_t) juce::jmin (sizeInBytes - headerSize, declaredLength);
    const auto length = (size_t) (std::find (text, text + available, '\0') - text);

    juce::String error;
    return XmlGate::parse (text, length, error);
}

/** Reads a saved value as JUCE's own reader would (leading blanks and '+' skipped,
    the longest number at the start taken, 0 when there is none), but without its
    undefined behaviour on absurd exponents, and in any locale.
*/
double parseValue (const juce::String& text)
{
    auto trimmed = text.trimStart();
    if (trimmed.startsWithChar ('+'))
        trimmed = trimmed.substring (1);

    const auto utf8 = trimmed.toStdString();
    double value = 0.0;
    const auto result = std::from_chars (utf8.data(), utf8.data() + utf8.size(), value);

    if (result.ec == std::errc::result_out_of_range)
    {
        const auto exponent = trimmed.indexOfAnyOf ("eE");
        const auto tiny = exponent >= 0 && trimmed[exponent + 1] == '-';
        const auto negative = trimmed.startsWithChar ('-');
        return tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
    }

    return result.ec == std::errc() ? value : 0.0;
}

/** A saved value as the parameter will hold it: read as a number, NaN dropped (nullopt), and
    taken to where the parameter's range leaves it alone (see normaliseValues). */
std::optional<float> settledValue (const juce::var& stored, juce::RangedAudioParameter* parameter)
{
    const auto value = stored.isString() ? parseValue (stored.toString()) : (double) stored;
    if (std::isnan (value))
        return std::nullopt;
    if (parameter == nullptr)
        return (float) value;

    auto settled = (float) value;
    for (int step = 0; step < 8; ++step)
    {
        const auto next = parameter->convertFrom0to1 (parameter->convertTo0to1 (settled));
        if (next == settled)
            break;
        settled = next;
    }
    return settled;
}

/** Turns every saved value into a number before the state object reads it. A value
    no range can clamp (NaN) would reach the audio thread as it is: it is dropped,
    so its parameter takes its default, as for a missing value.

    The state object finds a parameter's element by its id alone, whatever the
    element's type, and reads its value with JUCE's own number parser (which has
    undefined behaviour on absurd exponents), so every element is treated alike.
*/
void normaliseValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    for (auto child : tree)
    {
        if (! child.hasProperty (valueId))
            continue;

        // The parameter keeps what its range makes of the value (through its normalised
        // form), and saves that. On a skewed range that is not always a fixed point, so a
        // value could move a little with every save and load; the value is taken to where
        // the range leaves it alone, so it is saved and restored exactly ever after.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (child.getProperty (idId).toString()));
        const auto settled = settledValue (child.getProperty (valueId), parameter);
        if (! settled)
            child.removeProperty (valueId, nullptr);
        else
            child.setProperty (valueId, (double) *settled, nullptr);
    }
}

/** A block from before a parameter existed has no element for it: that parameter
    keeps the value it has now instead of jumping to its default.
*/
void addMissingParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || tree.getChildWithProperty (idId, ranged->getParameterID()).isValid())
            continue;

        juce::ValueTree element (parameterType);
        element.setProperty (idId, ranged->getParameterID(), nullptr);
        element.setProperty (valueId, ranged->convertFrom0to1 (ranged->getValue()), nullptr);
        tree.appendChild (element, nullptr);
    }
}
} // namespace

void StateSerializer::save (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData)
{
    save (state, {}, destData);
}

void StateSerializer::save (juce::AudioProcessorValueTreeState& state, const StateExtras& extras, juce::MemoryBlock& destData)
{
    auto copy = state.copyState();
    copy.setProperty (formatVersionId, formatVersion, nullptr);

    // The live tree never carries these: a restore takes them out (below).
    copy.removeProperty (presetNameId, nullptr);
    copy.removeProperty (presetEditedId, nullptr);
    if (extras.presetName.isNotEmpty())
    {
        copy.setProperty (presetNameId, extras.presetName, nullptr);
        if (extras.presetEdited)
            copy.setProperty (presetEditedId, 1, nullptr);
    }

    // The live tree never carries the map or the tuning either; they follow the PARAM elements.
    for (const auto* tag : { midiMapTag, tuningTag })
        for (auto child = copy.getChildWithName (tag); child.isValid(); child = copy.getChildWithName (tag))
            copy.removeChild (child, nullptr);

    if (auto xml = copy.createXml())
    {
        if (extras.midiMap != nullptr)
            xml->addChildElement (new juce::XmlElement (*extras.midiMap));
        if (extras.tuning != nullptr)
            xml->addChildElement (new juce::XmlElement (*extras.tuning));
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
    }
}

bool StateSerializer::restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    StateExtras ignored;
    return restore (state, data, sizeInBytes, ignored);
}

bool StateSerializer::restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes, StateExtras& extras)
{
    if (data == nullptr || sizeInBytes < 1)
        return false;

    const auto xml = readFramedXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (state.state.getType().toString()))
        return false;

    // What rides beside the parameters is the processor's to keep, not the live tree's: each
    // part is taken out here and replaced (or reset, where the block has none).
    StateExtras restored;
    restored.presetName = presetNames::forDisplay (xml->getStringAttribute (presetNameId.toString()), StateExtras::maxNameLength);
    restored.presetEdited = restored.presetName.isNotEmpty() && xml->getIntAttribute (presetEditedId.toString()) != 0;
    xml->removeAttribute (presetNameId.toString());
    xml->removeAttribute (presetEditedId.toString());
    for (auto [tag, part] : { std::pair { midiMapTag, &restored.midiMap }, { tuningTag, &restored.tuning } })
    {
        if (const auto* element = xml->getChildByName (tag))
            *part = std::make_shared<juce::XmlElement> (*element);
        while (auto* element = xml->getChildByName (tag))
            xml->removeChildElement (element, true);
    }

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    normaliseValues (tree, state);
    addMissingParameters (tree, state);
    state.replaceState (tree);
    extras = restored;
    return true;
}

std::unique_ptr<juce::XmlElement> StateSerializer::createParameterElement (juce::AudioProcessorValueTreeState& state)
{
    const auto copy = state.copyState();
    juce::ValueTree element (copy.getType());
    element.setProperty (formatVersionId, formatVersion, nullptr);
    for (const auto& child : copy)
        if (child.hasType (parameterType))
            element.appendChild (child.createCopy(), nullptr);
    return element.createXml();
}

void StateSerializer::applyParameterElement (juce::AudioProcessorValueTreeState& state, const juce::XmlElement& element)
{
    for (auto* parameter : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        auto normalised = ranged->getDefaultValue();
        for (const auto* child : element.getChildWithTagNameIterator (parameterType.toString()))
        {
            if (child->getStringAttribute (idId.toString()) != ranged->getParameterID() || ! child->hasAttribute (valueId.toString()))
                continue;
            if (const auto value = settledValue (child->getStringAttribute (valueId.toString()), ranged))
                normalised = ranged->convertTo0to1 (*value);
            break;
        }
        ranged->setValueNotifyingHost (normalised);
    }
}

} // namespace morvantis
