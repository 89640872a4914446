#include "presets/StateSerializer.h"

#include <algorithm>
#include <charconv>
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

/** Well-formed UTF-8 in the strict sense: no overlong forms, surrogates or code points
    beyond U+10FFFF. JUCE's own check lets overlong forms through, and its reader then
    turns them into text that no longer reads back.
*/
bool isStrictUtf8 (const unsigned char* text, int length)
{
    for (int i = 0; i < length;)
    {
        const auto lead = text[i];
        if (lead < 0x80) { ++i; continue; }

        int extra = 0;
        unsigned int lowestSecond = 0x80, highestSecond = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)      extra = 1;
        else if (lead == 0xe0)                 { extra = 2; lowestSecond = 0xa0; }
        else if (lead >= 0xe1 && lead <= 0xec) extra = 2;
        else if (lead == 0xed)                 { extra = 2; highestSecond = 0x9f; }
        else if (lead >= 0xee && lead <= 0xef) extra = 2;
        else if (lead == 0xf0)                 { extra = 3; lowestSecond = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3) extra = 3;
        else if (lead == 0xf4)                 { extra = 3; highestSecond = 0x8f; }
        else return false;

        if (i + extra >= length || text[i + 1] < lowestSecond || text[i + 1] > highestSecond)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((text[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

/** JUCE's XML reader decodes multi-byte UTF-8 sequences without looking for the end
    of the text, so a corrupt block ending in a lead byte makes it read past the
    buffer. Only a block whose framed text is valid UTF-8, and none of the constructs
    below, reaches the reader; every block we write is like that.
*/
bool framedTextIsSafeToParse (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8; // magic number, then the text length
    if (sizeInBytes <= headerSize)
        return true; // too short for JUCE to read anything: it rejects the block itself

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto textLength = juce::jmin (sizeInBytes - headerSize, declaredLength);
    if (textLength <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + headerSize;
    if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), textLength))
        return false;

    // Two constructs make the reader loop for ever or for ages, hanging the host while it
    // loads a project: a processing instruction ("<?") among an element's contents, and a
    // document type declaration, whose entities it expands recursively. Saved states carry
    // neither, only the XML declaration at the very start.
    juce::String document (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + textLength));
    document = document.trimStart();
    if (document.startsWith ("<?xml"))
        document = document.fromFirstOccurrenceOf ("?>", false, false);
    return ! document.contains ("<?") && ! document.contains ("<!DOCTYPE");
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

        const auto& stored = child.getProperty (valueId);
        const auto value = stored.isString() ? parseValue (stored.toString()) : (double) stored;

        if (std::isnan (value))
        {
            child.removeProperty (valueId, nullptr);
            continue;
        }

        // The parameter keeps what its range makes of the value (through its normalised
        // form), and saves that. On a skewed range that is not always a fixed point, so a
        // value could move a little with every save and load; the value is taken to where
        // the range leaves it alone, so it is saved and restored exactly ever after.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (state.getParameter (child.getProperty (idId).toString()));
        if (parameter == nullptr)
        {
            child.setProperty (valueId, value, nullptr);
            continue;
        }

        auto settled = (float) value;
        for (int step = 0; step < 8; ++step)
        {
            const auto next = parameter->convertFrom0to1 (parameter->convertTo0to1 (settled));
            if (next == settled)
                break;
            settled = next;
        }
        child.setProperty (valueId, (double) settled, nullptr);
    }
}

/** XML with an attribute given twice reaches the tree twice: the state object reads the
    first, but a save keeps only the last, so the values would change on the next load.
    The first, the one in use, is kept.
*/
void dropRepeatedProperties (juce::ValueTree& element)
{
    std::vector<std::pair<juce::Identifier, juce::var>> kept;
    for (int i = 0; i < element.getNumProperties(); ++i)
    {
        const auto name = element.getPropertyName (i);
        if (std::none_of (kept.begin(), kept.end(), [&name] (const auto& property) { return property.first == name; }))
            kept.emplace_back (name, element.getProperty (name));
    }

    if ((int) kept.size() == element.getNumProperties())
        return;

    element.removeAllProperties (nullptr);
    for (const auto& [name, value] : kept)
        element.setProperty (name, value, nullptr);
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
    auto copy = state.copyState();
    copy.setProperty (formatVersionId, formatVersion, nullptr);

    if (auto xml = copy.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool StateSerializer::restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < 1)
        return false;

    if (! framedTextIsSafeToParse (data, sizeInBytes))
        return false;

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (state.state.getType().toString()))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    dropRepeatedProperties (tree);
    for (auto child : tree)
        dropRepeatedProperties (child);
    normaliseValues (tree, state);
    addMissingParameters (tree, state);
    state.replaceState (tree);
    return true;
}

} // namespace morvantis
