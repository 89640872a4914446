#pragma once

#include "core/ValueText.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** A float parameter whose text is clean (ValueText) in every host and in the editor.

    Text a host or the value box hands back is read in the forms people type; it clamps
    to the range, and text that cannot be read leaves the value where it is. The value
    itself, its range and its normalised form are exactly those of a plain
    juce::AudioParameterFloat.
*/
class ReadableFloatParameter : public juce::AudioParameterFloat
{
public:
    ReadableFloatParameter (const juce::ParameterID& parameterId, const juce::String& parameterName,
                            juce::NormalisableRange<float> normalisableRange, float defaultPlainValue,
                            const juce::String& unitLabel);

private:
    float getValueForText (const juce::String& text) const override;

    ValueText valueText;
};

} // namespace morvantis
