#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** An int parameter that reads typed text as a number ("7", "+2", "-1", "3.0"), clamps it
    to the range and leaves the value unchanged when the text is not a number. Otherwise
    exactly a juce::AudioParameterInt.
*/
class ReadableIntParameter : public juce::AudioParameterInt
{
public:
    ReadableIntParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                          int minimum, int maximum, int defaultInteger);

private:
    float getValueForText (const juce::String& text) const override;
};

} // namespace morvantis
