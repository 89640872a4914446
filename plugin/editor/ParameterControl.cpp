/*
 * Binds knobs and drop-down lists to host parameters and keeps each in step both ways. bind()
 * looks up the parameter and installs the slider's range, text conversion and gesture hooks.
 * refresh() is polled from outside and pulls the parameter's current value into the widget.
 * sliderMoved() and choiceMade() push the user's edits back through setParameter(), which frames
 * them as host gestures. A `showing` flag and a cached `shownValue` keep refresh() from echoing
 * its own update back to the host. showMidiMapping() only stores the mapping view, sets tooltips
 * and repaints; paintOverChildren() draws the mark and outline.
 */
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

/** The slider travels the parameter's own range, skew and step, so a drag moves it
    exactly as a host's automation lane would. */
juce::NormalisableRange<double> sliderRangeFor (const juce::RangedAudioParameter& parameter)
{
    // Each conversion lambda copies the parameter's own float range and moves its ends to the
    // slider's. The parameter's skew, step and any custom mapping therefore decide every
    // conversion, computed in float and widened to double.
    const auto range = parameter.getNormalisableRange();
    const auto withEnds = [range] (double start, double end)
    {
        auto moved = range;
        moved.start = (float) start;
        moved.end = (float) end;
        return moved;
    };

    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [withEnds] (double start, double end, double normalised) { return (double) withEnds (start, end).convertFrom0to1 ((float) normalised); },
        [withEnds] (double start, double end, double value) { return (double) withEnds (start, end).convertTo0to1 ((float) value); },
        [withEnds] (double start, double end, double value) { return (double) withEnds (start, end).snapToLegalValue ((float) value); }
    };
    // Interval, skew and symmetry are copied as well, so the slider's own fields agree with the
    // conversions the lambdas perform.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    return sliderRange;
}

/** The mapping's mark (a dot by the label) and, while learning, an outline round the control. */
void paintMidiMapping (juce::Graphics& g, const MidiMappingView& view, juce::Rectangle<int> bounds, juce::Rectangle<int> labelArea)
{
    if (view.waitingForController)
    {
        // The outline is inset by one pixel, so the 1.5-pixel stroke stays inside the control's
        // bounds.
        g.setColour (juce::Colour (0xffffb454));
        g.drawRoundedRectangle (bounds.toFloat().reduced (1.0f), 4.0f, 1.5f);
    }
    if (view.description.isNotEmpty())
    {
        // The dot is 5 pixels wide and sits 2 pixels in from the label's right edge, centred
        // vertically. For a 100×15 label at the origin, it is drawn at x 93, y 4.5.
        const auto size = 5.0f;
        g.setColour (juce::Colour (0xffffb454));
        g.fillEllipse ((float) labelArea.getRight() - size - 2.0f, (float) labelArea.getCentreY() - size * 0.5f, size, size);
    }
}

/** The slider's tooltip goes to its value box too, which covers part of it. */
void setTooltips (juce::Slider& slider, juce::Label* valueBox, const juce::String& tip)
{
    // The value box is a child label of the slider. Without its own tooltip, hovering over it
    // would show nothing.
    slider.setTooltip (tip);
    if (valueBox != nullptr)
        valueBox->setTooltip (tip);
}

juce::String tooltipFor (const MidiMappingView& view)
{
    if (view.waitingForController)
        return "Waiting for a MIDI controller: turn a knob (Escape or a click cancels)";
    return view.description.isEmpty() ? juce::String() : "MIDI: " + view.description;
}

/** One change the host sees as a whole gesture, unless it is part of a drag. */
void setParameter (juce::RangedAudioParameter& parameter, float normalised, bool insideGesture)
{
    // Writing a value the parameter already holds is skipped. This sends the host no empty
    // gesture, for example when the same list item is picked again.
    if (parameter.getValue() == normalised)
        return;

    // During a drag the gesture was begun by onDragStart and is ended by onDragEnd, so each step
    // is sent on its own.
    if (! insideGesture)
        parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    if (! insideGesture)
        parameter.endChangeGesture();
}
} // namespace

ParameterControl::~ParameterControl() = default;

void ParameterControl::bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText)
{
    // This may be nullptr. The label and slider are still added, but nothing below wires the
    // slider to a parameter.
    parameter = state.getParameter (parameterId);

    styleLabel (label, labelText, juce::Justification::centred);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 17);

    if (parameter != nullptr)
    {
        // The raw parameter pointer is captured by value, so the text lambdas do not depend on
        // `this`.
        auto* bound = parameter;
        // The parameter's own text carries no unit (hosts print the label beside it), so the
        // box adds the label; typed text goes back through the parameter, which reads it
        // with or without the unit and keeps its value when it cannot read it.
        slider.valueFromTextFunction = [bound] (const juce::String& text) { return (double) bound->convertFrom0to1 (bound->getValueForText (text)); };
        // The label is appended directly after the value text, with no separator added here.
        slider.textFromValueFunction = [bound] (double value) { return bound->getText (bound->convertTo0to1 ((float) value), 0) + bound->getLabel(); };
        slider.setNormalisableRange (sliderRangeFor (*parameter));
        // A double-click returns the knob to the parameter's default, converted from normalised to
        // real units.
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

        // The `dragging` flag tells sliderMoved() that a gesture is already open.
        slider.onDragStart = [this] { dragging = true; parameter->beginChangeGesture(); };
        slider.onDragEnd = [this] { dragging = false; parameter->endChangeGesture(); };
        slider.onValueChange = [this] { sliderMoved(); };
        // shownValue starts at -1, outside the normalised 0..1 range, so this first refresh always
        // shows the value.
        refresh();
    }

    // The slider needs keyboard focus for Shift+F10 to reach MenuAwareWidget::keyPressed.
    slider.setWantsKeyboardFocus (true);
    // The control's callbacks are looked up when the event happens, so the editor may assign them
    // after bind().
    slider.onMenuRequested = [this] { if (onMenuRequested) onMenuRequested(); };
    slider.onCancelLearning = [this] { if (onCancelLearning) onCancelLearning(); };

    addAndMakeVisible (label);
    addAndMakeVisible (slider);
}

juce::String ParameterControl::getParameterId() const
{
    return parameter != nullptr ? parameter->getParameterID() : juce::String();
}

void ParameterControl::showMidiMapping (const MidiMappingView& view)
{
    // The editor pushes a view to every control whenever the mappings' revision changes. Unchanged
    // controls skip the tooltip work and the repaint.
    if (view == mappingView)
        return;
    mappingView = view;
    slider.waitingForController = view.waitingForController;
    setTooltips (slider, getValueBox(), tooltipFor (view));
    repaint();
}

void ParameterControl::paintOverChildren (juce::Graphics& g)
{
    // Painting over the children keeps the outline and dot above the slider and label.
    paintMidiMapping (g, mappingView, getLocalBounds(), label.getBounds());
}

void ParameterControl::refresh()
{
    if (parameter == nullptr)
        return;

    const auto value = parameter->getValue();
    if (value == shownValue)
        return;

    shownValue = value;
    // sendNotificationSync runs onValueChange, and so sliderMoved(), before this returns. Because
    // `showing` is still true during that call, the value is not written back to the parameter as
    // if the user had moved it.
    const juce::ScopedValueSetter<bool> setting (showing, true);
    slider.setValue (parameter->convertFrom0to1 (value), juce::sendNotificationSync);
}

void ParameterControl::sliderMoved()
{
    if (showing)
        return;

    setParameter (*parameter, parameter->convertTo0to1 ((float) slider.getValue()), dragging);
    // The value is read back rather than taking what was sent, because the parameter may snap it.
    // Otherwise the next refresh() would see a difference and redraw.
    shownValue = parameter->getValue();
}

void ParameterControl::resized()
{
    // The label takes at most 15 pixels, and the slider gets the rest.
    const auto labelHeight = juce::jmin (getHeight(), 15);
    label.setBounds (0, 0, getWidth(), labelHeight);
    slider.setBounds (0, labelHeight, getWidth(), getHeight() - labelHeight);
    // This runs after the slider's bounds are set, because the value box's width follows from
    // them.
    fitValueText();
}

juce::Label* ParameterControl::getValueBox() const
{
    // The first Label child of the slider is taken to be its value box.
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

void ParameterControl::fitValueText()
{
    auto* box = getValueBox();
    if (box == nullptr || parameter == nullptr)
        return;

    // A value with its unit ("+100 cents", "20000 Hz") can be wider than the box in the
    // editor's narrow panels: the letters may narrow a little, and the font shrinks only
    // as far as the widest text this knob can show then needs, so nothing is cut off.
    const juce::Font full (fullValueTextHeight);
    // The widest text is measured at the minimum, middle, maximum and default values, at full
    // height.
    auto widest = 0.0f;
    for (const auto normalised : { 0.0f, 0.5f, 1.0f, parameter->getDefaultValue() })
        widest = juce::jmax (widest, full.getStringWidthFloat (slider.getTextFromValue (parameter->convertFrom0to1 (normalised))));

    const auto available = (float) box->getBorderSize().subtractedFrom (box->getLocalBounds()).getWidth();
    // Width is treated as proportional to height, and the letters are allowed to narrow to the
    // minimum scale. For example, with widest 80, available 48 and scale 0.75, the result is 15 ×
    // 48 / 60 = 12. That is floored and then clamped to the 10–15 range.
    const auto fitted = widest > 0.0f ? fullValueTextHeight * available / (widest * minimumValueTextScale) : fullValueTextHeight;
    box->setMinimumHorizontalScale (minimumValueTextScale);
    box->setFont (juce::Font (juce::jlimit (smallestValueTextHeight, fullValueTextHeight, std::floor (fitted))));
}

ChoiceControl::~ChoiceControl() = default;

void ChoiceControl::bind (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText)
{
    styleLabel (label, labelText, juce::Justification::centredLeft);

    parameter = state.getParameter (parameterId);
    if (parameter != nullptr)
    {
        // Item IDs start at 1 because 0 means "no selection" in a ComboBox. Everything below works
        // with indices instead.
        comboBox.addItemList (parameter->getAllValueStrings(), 1);
        // refresh() selects with dontSendNotification, so showing the initial choice never calls
        // choiceMade().
        refresh();
        comboBox.onChange = [this] { choiceMade(); };
    }

    comboBox.onMenuRequested = [this] { if (onMenuRequested) onMenuRequested(); };
    comboBox.onCancelLearning = [this] { if (onCancelLearning) onCancelLearning(); };

    addAndMakeVisible (label);
    addAndMakeVisible (comboBox);
}

juce::String ChoiceControl::getParameterId() const
{
    return parameter != nullptr ? parameter->getParameterID() : juce::String();
}

void ChoiceControl::showMidiMapping (const MidiMappingView& view)
{
    if (view == mappingView)
        return;
    mappingView = view;
    comboBox.waitingForController = view.waitingForController;
    comboBox.setTooltip (tooltipFor (view));
    repaint();
}

void ChoiceControl::paintOverChildren (juce::Graphics& g)
{
    paintMidiMapping (g, mappingView, getLocalBounds(), label.getBounds());
}

void ChoiceControl::refresh()
{
    const auto numItems = comboBox.getNumItems();
    if (parameter == nullptr || numItems < 1)
        return;

    // Choices are taken to be spread evenly over 0..1. With 4 items, a value of 0.667 gives
    // round(2.0) = 2.
    const auto index = juce::roundToInt (parameter->getValue() * (float) (numItems - 1));
    if (index != comboBox.getSelectedItemIndex())
        comboBox.setSelectedItemIndex (index, juce::dontSendNotification);
}

void ChoiceControl::choiceMade()
{
    const auto numItems = comboBox.getNumItems();
    const auto selected = comboBox.getSelectedItemIndex();
    // An index of -1 means nothing is selected, so nothing is written.
    if (selected < 0)
        return;

    // This is the inverse of refresh(). Item 2 of 4 gives 2/3, and a single-item list gives 0.
    setParameter (*parameter, numItems > 1 ? (float) selected / (float) (numItems - 1) : 0.0f, false);
}

void ChoiceControl::resized()
{
    const auto labelHeight = juce::jmin (getHeight(), 15);
    label.setBounds (0, 0, getWidth(), labelHeight);
    // The list sits 2 pixels below the label and leaves 2 pixels at the bottom. jmax keeps both
    // size arguments from going negative.
    comboBox.setBounds (0, labelHeight + 2, juce::jmax (getWidth(), 0), juce::jmax (getHeight() - labelHeight - 4, 0));
}

} // namespace morvantis
