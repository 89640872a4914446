#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace morvantis
{

/** What a control shows of its MIDI mapping: the controller in its tooltip, a small mark, and
    an outline while it waits for a controller to learn. The editor sets it; message thread. */
struct MidiMappingView
{
    juce::String description; // "CC 74, channel 1, 200 Hz to 8000 Hz"; empty when unmapped
    bool waitingForController = false;

    bool operator== (const MidiMappingView& other) const { return description == other.description && waitingForController == other.waitingForController; }
    bool operator!= (const MidiMappingView& other) const { return ! operator== (other); }
};

/** A slider or list that opens the control's menu on a right-click or Shift+F10 (the keyboard
    route), and whose left click cancels learning while the control waits for a controller. */
template <typename Base>
class MenuAwareWidget : public Base
{
public:
    std::function<void()> onMenuRequested, onCancelLearning;
    bool waitingForController = false;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
        {
            if (onMenuRequested)
                onMenuRequested();
            return;
        }
        if (waitingForController && onCancelLearning)
        {
            onCancelLearning();
            return;
        }
        Base::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu() && ! waitingForController)
            Base::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu() && ! waitingForController)
            Base::mouseUp (e);
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0) && onMenuRequested)
        {
            onMenuRequested();
            return true;
        }
        return Base::keyPressed (key);
    }
};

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

    juce::String getParameterId() const;
    void showMidiMapping (const MidiMappingView& view);
    const MidiMappingView& getMidiMappingView() const noexcept { return mappingView; }
    void paintOverChildren (juce::Graphics&) override;

    /** Right-click or Shift+F10: the editor opens the control's menu. */
    std::function<void()> onMenuRequested;
    /** A left click while waiting for a controller. */
    std::function<void()> onCancelLearning;

    /** How far the value text may narrow its letters, and the range of its font height. */
    static constexpr float minimumValueTextScale = 0.75f, fullValueTextHeight = 15.0f, smallestValueTextHeight = 10.0f;

    juce::Label label;
    MenuAwareWidget<juce::Slider> slider;

private:
    void sliderMoved();
    void fitValueText();

    juce::RangedAudioParameter* parameter = nullptr;
    MidiMappingView mappingView;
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

    juce::String getParameterId() const;
    void showMidiMapping (const MidiMappingView& view);
    const MidiMappingView& getMidiMappingView() const noexcept { return mappingView; }
    void paintOverChildren (juce::Graphics&) override;

    std::function<void()> onMenuRequested, onCancelLearning;

    juce::Label label;
    MenuAwareWidget<juce::ComboBox> comboBox;

private:
    void choiceMade();

    juce::RangedAudioParameter* parameter = nullptr;
    MidiMappingView mappingView;
};

} // namespace morvantis
