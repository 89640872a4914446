#include "presets/StateSerializer.h"

#include <cmath>

namespace morvantis
{
namespace
{
const juce::Identifier formatVersionId ("formatVersion");
const juce::Identifier parameterType ("PARAM");
const juce::Identifier valueId ("value");
const juce::Identifier idId ("id");

/** A value no range can clamp (NaN) would reach the audio thread as it is; such a
    value is dropped, so its parameter takes its default as for a missing value.
*/
void dropUnusableValues (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasType (parameterType) && child.hasProperty (valueId)
            && ! std::isfinite ((float) child.getProperty (valueId)))
            child.removeProperty (valueId, nullptr);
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

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (state.state.getType().toString()))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    dropUnusableValues (tree);
    addMissingParameters (tree, state);
    state.replaceState (tree);
    return true;
}

} // namespace morvantis
