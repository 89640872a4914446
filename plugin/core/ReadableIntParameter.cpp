#include "core/ReadableIntParameter.h"

#include "core/ValueText.h"

namespace morvantis
{
namespace
{
/** The value as it stands (JUCE keeps the subclass's getValue private; the base's is public). */
float currentValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.getValue();
}

} // namespace

ReadableIntParameter::ReadableIntParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                            int minimum, int maximum, int defaultInteger)
    : juce::AudioParameterInt (parameterId, parameterName, minimum, maximum, defaultInteger)
{
}

float ReadableIntParameter::getValueForText (const juce::String& text) const
{
    const auto number = ValueText::readNumber (text);
    if (! number)
        return currentValue (*this);

    const auto& limits = getNormalisableRange();
    return convertTo0to1 (juce::jlimit (limits.start, limits.end, (float) std::round (*number)));
}

} // namespace morvantis
