#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** A labelled rotary knob with a value box, bound to one parameter. Message thread only.

    The knob sets its parameter directly; it follows changes made elsewhere (host
    automation, programs, restored state) when refresh() reads the parameter, which the
    editor does on its timer. Nothing is registered with the parameter, so a change on
    the audio thread never runs, locks or allocates anything here.
*/
class ParameterControl : public juce::Component
{
public:
    ParameterControl() = default;
    ~ParameterControl() override;

    /** Binds the knob to the parameter with this ID; without such a parameter it stays inert. */
    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText);

    /** Shows the parameter's current value if it has changed since the last look. */
    void refresh();

    bool isBound() const noexcept { return parameter != nullptr; }

    void resized() override;

    /** The slider's value box, or nullptr while it has none. */
    juce::Label* getValueBox() const;

    /** How far the value text may narrow its letters, and the range of its font height. */
    static constexpr float minimumValueTextScale = 0.75f, fullValueTextHeight = 15.0f, smallestValueTextHeight = 10.0f;

    juce::Label label;
    juce::Slider slider;

private:
    void sliderMoved();
    void fitValueText();

    juce::RangedAudioParameter* parameter = nullptr;
    float shownValue = -1.0f; // normalised
    bool showing = false, dragging = false;
};

/** A labelled drop-down list of one choice parameter's choices. Message thread only;
    it follows its parameter through refresh(), as ParameterControl does.
*/
class ChoiceControl : public juce::Component
{
public:
    ChoiceControl() = default;
    ~ChoiceControl() override;

    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText);

    /** Shows the parameter's current choice if it has changed since the last look. */
    void refresh();

    bool isBound() const noexcept { return parameter != nullptr; }

    void resized() override;

    juce::Label label;
    juce::ComboBox comboBox;

private:
    void choiceMade();

    juce::RangedAudioParameter* parameter = nullptr;
};

} // namespace morvantis
