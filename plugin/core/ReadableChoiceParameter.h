#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** A choice parameter that reads typed text as one of its choices: the whole name or the
    start of only one name, in any case ("triangle", "band"). Text that names no choice,
    or more than one, leaves the value unchanged. Otherwise exactly a
    juce::AudioParameterChoice.
*/
class ReadableChoiceParameter : public juce::AudioParameterChoice
{
public:
    ReadableChoiceParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                             const juce::StringArray& choiceNames, int defaultIndex);

private:
    float getValueForText (const juce::String& text) const override;
};

} // namespace morvantis
