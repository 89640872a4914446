/*
 * Builds a float parameter whose shown text comes from a ValueText chosen by the unit label and by
 * whether the range reaches below zero; the same ValueText reads typed text back, so what a host
 * shows and what it hands back use one format.
 */
#include "core/ReadableFloatParameter.h"

namespace morvantis
{
namespace
{
/** The value as it stands (JUCE keeps the subclass's getValue private; the base's is public). */
float currentValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.getValue();
}

juce::AudioParameterFloatAttributes attributesFor (const ValueText& valueText, const juce::String& unitLabel)
{
    return juce::AudioParameterFloatAttributes()
        .withLabel (unitLabel)
        .withStringFromValueFunction ([valueText] (float value, int maximumLength)
        {
            const auto text = valueText.toText (value);
            // A positive maximumLength cuts the text to that many characters; zero or less returns
            // it whole.
            return maximumLength > 0 ? text.substring (0, maximumLength) : text;
        });
}
} // namespace

ReadableFloatParameter::ReadableFloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                                juce::NormalisableRange<float> normalisableRange, float defaultPlainValue,
                                                const juce::String& unitLabel)
    : juce::AudioParameterFloat (parameterId, parameterName, normalisableRange, defaultPlainValue,
                                 attributesFor (ValueText::forLabel (unitLabel, normalisableRange.start < 0.0f), unitLabel)),
      valueText (ValueText::forLabel (unitLabel, normalisableRange.start < 0.0f))
{
}

float ReadableFloatParameter::getValueForText (const juce::String& text) const
{
    // Readable text is clamped before normalising, so typing 900 on a range ending at 100 gives
    // 100; unreadable text returns the current normalised value, leaving the parameter where it
    // was.
    if (const auto typed = valueText.fromText (text))
        return convertTo0to1 (juce::jlimit (range.start, range.end, *typed));
    return currentValue (*this);
}

} // namespace morvantis
