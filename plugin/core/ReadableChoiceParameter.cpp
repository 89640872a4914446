#include "core/ReadableChoiceParameter.h"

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

ReadableChoiceParameter::ReadableChoiceParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                                                  const juce::StringArray& choiceNames, int defaultIndex)
    : juce::AudioParameterChoice (parameterId, parameterName, choiceNames, defaultIndex)
{
}

float ReadableChoiceParameter::getValueForText (const juce::String& text) const
{
    const auto typed = text.trim();
    if (typed.isEmpty())
        return currentValue (*this);

    auto index = choices.indexOf (typed, true);
    if (index < 0)
    {
        for (int i = 0; i < choices.size(); ++i)
        {
            if (! choices[i].startsWithIgnoreCase (typed))
                continue;
            if (index >= 0)
                return currentValue (*this); // the start of more than one name
            index = i;
        }
    }

    return index >= 0 ? convertTo0to1 ((float) index) : currentValue (*this);
}

} // namespace morvantis
