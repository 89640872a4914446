#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** A labelled rotary knob with a value box, bound to one parameter. Message thread only. */
class ParameterControl : public juce::Component
{
public:
    ParameterControl() = default;
    ~ParameterControl() override;

    /** Binds the knob to the parameter with this ID; without such a parameter it stays inert. */
    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText);

    void resized() override;

    juce::Label label;
    juce::Slider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment; // declared last: it goes before the slider
};

/** A labelled drop-down list of one choice parameter's choices. Message thread only. */
class ChoiceControl : public juce::Component
{
public:
    ChoiceControl() = default;
    ~ChoiceControl() override;

    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText);

    void resized() override;

    juce::Label label;
    juce::ComboBox comboBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};

} // namespace morvantis
