#include "editor/ParameterControl.h"

namespace morvantis
{
namespace
{
void styleLabel (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text.toUpperCase(), juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (juce::Font (10.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (0xb8dcecff));
}
} // namespace

ParameterControl::~ParameterControl() = default;

void ParameterControl::bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText)
{
    auto* parameter = state.getParameter (parameterId);
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, state.undoManager);

    styleLabel (label, labelText, juce::Justification::centred);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 17);

    if (parameter != nullptr)
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    addAndMakeVisible (label);
    addAndMakeVisible (slider);
}

void ParameterControl::resized()
{
    const auto labelHeight = juce::jmin (getHeight(), 15);
    label.setBounds (0, 0, getWidth(), labelHeight);
    slider.setBounds (0, labelHeight, getWidth(), getHeight() - labelHeight);
}

ChoiceControl::~ChoiceControl() = default;

void ChoiceControl::bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText)
{
    styleLabel (label, labelText, juce::Justification::centredLeft);

    if (auto* parameter = state.getParameter (parameterId))
        comboBox.addItemList (parameter->getAllValueStrings(), 1);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterId, comboBox);

    addAndMakeVisible (label);
    addAndMakeVisible (comboBox);
}

void ChoiceControl::resized()
{
    const auto labelHeight = juce::jmin (getHeight(), 15);
    label.setBounds (0, 0, getWidth(), labelHeight);
    comboBox.setBounds (0, labelHeight + 2, juce::jmax (getWidth(), 0), juce::jmax (getHeight() - labelHeight - 4, 0));
}

} // namespace morvantis
