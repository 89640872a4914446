/*
 * Gives the editor its own look. The constructor sets default colours for slider text boxes, combo
 * boxes and popup menus, and the draw methods replace JUCE's rotary knob and combo box. A knob is
 * painted back to front: face, halo, rim, a ring of sixteen ticks lit up to the value, a value
 * arc, a pointer and a hub, plus a ring while the mouse is over it or dragging it. A combo box
 * gets a rounded body, an accent line along its bottom edge and a chevron, with its text in a
 * 12-point font.
 */
#include "editor/CosmicLookAndFeel.h"

namespace morvantis
{

CosmicLookAndFeel::CosmicLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffdcecff));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff080d1c));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff253658));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff080d1c));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff253658));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffdcecff));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff54e5ff));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff0d1325));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffdcecff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff243966));
}

CosmicLookAndFeel::~CosmicLookAndFeel() = default;

void CosmicLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // A 6-pixel margin keeps the tick ring inside the dial area.
    const auto w = (float) juce::jmax (width - 12, 0);
    const auto h = (float) juce::jmax (height - 12, 0);
    const auto radius = juce::jmin (w, h) / 2.0f;
    const auto cx = (float) x + 6.0f + w / 2.0f;
    const auto cy = (float) y + 6.0f + h / 2.0f;
    const auto left = cx - radius, top = cy - radius, diameter = 2.0f * radius;

    g.setColour (juce::Colour (knobFace));
    g.fillEllipse (left, top, diameter, diameter);

    g.setColour (juce::Colour (knobHalo));
    g.drawEllipse (left - 3.5f, top - 3.5f, juce::jmax (diameter + 7.0f, 0.0f), juce::jmax (diameter + 7.0f, 0.0f), 1.0f);

    g.setColour (juce::Colour (knobRim));
    g.drawEllipse (left, top, diameter, diameter, 1.5f);

    const auto sweep = rotaryEndAngle - rotaryStartAngle;
    // Ticks are placed at i / 15 of the sweep, so the first sits on the start angle and the last
    // on the end angle; ticks 0, 4, 8 and 12 are longer and thicker.
    for (int i = 0; i < 16; ++i)
    {
        const auto angle = rotaryStartAngle + ((float) i / 15.0f) * sweep;
        const auto major = i % 4 == 0;
        const auto length = major ? 3.2f : 1.8f;
        const auto inner = radius + 4.5f, outer = inner + length;
        // Angles run clockwise from twelve o'clock, hence x plus the sine and y minus the cosine.
        const auto s = std::sin (angle), c = std::cos (angle);
        // A tick is lit once the value has reached it: at sliderPos 0.5, 7.5 covers ticks 0 to 7.
        g.setColour (juce::Colour (sliderPos * 15.0f >= (float) i ? litTick : unlitTick));
        g.drawLine (cx + inner * s, cy - inner * c, cx + outer * s, cy - outer * c, major ? 1.15f : 0.7f);
    }

    const auto valueAngle = rotaryStartAngle + sliderPos * sweep;
    const auto valueColour = juce::Colour (valueLow).interpolatedWith (juce::Colour (valueHigh), sliderPos);

    juce::Path arc;
    // The arc runs 2 pixels inside the rim, from the start angle to the value's angle.
    arc.addCentredArc (cx, cy, radius - 2.0f, radius - 2.0f, 0.0f, rotaryStartAngle, valueAngle, true);
    g.setColour (valueColour);
    g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // The pointer is built pointing straight up from the origin, 0.55 of the radius long, then
    // rotated by the value angle and moved to the centre; it and the hub keep the value colour set
    // for the arc.
    pointer.addRoundedRectangle (-1.2f, -0.55f * radius, 2.4f, 0.55f * radius, 1.2f);
    g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (cx, cy));

    g.fillEllipse (cx - 2.0f, cy - 2.0f, 4.0f, 4.0f);

    // Drawn last, 2 pixels outside the rim, so it lies over the edge of the face.
    if (slider.isMouseOverOrDragging())
    {
        g.setColour (juce::Colour (hoverRing));
        g.drawEllipse (left - 2.0f, top - 2.0f, juce::jmax (diameter + 4.0f, 0.0f), juce::jmax (diameter + 4.0f, 0.0f), 3.0f);
    }
}

void CosmicLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays sharp and inside
    // the box.
    const juce::Rectangle<float> body (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    // findColour returns the box's own colour if one was set, else the default from the
    // constructor.
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (body, 4.0f);
    g.setColour (juce::Colour (comboOutline));
    g.drawRoundedRectangle (body, 4.0f, 1.0f);

    g.setColour (juce::Colour (comboAccent));
    g.drawLine (5.0f, (float) height - 1.0f, (float) width - 5.0f, (float) height - 1.0f, 1.0f);

    const auto middle = (float) height / 2.0f;
    juce::Path chevron;
    // A V 8 pixels wide and 4 tall, centred 14 pixels in from the right edge.
    chevron.startNewSubPath ((float) width - 18.0f, middle - 2.0f);
    chevron.lineTo ((float) width - 14.0f, middle + 2.0f);
    chevron.lineTo ((float) width - 10.0f, middle - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (chevron, juce::PathStrokeType (1.6f));
}

juce::Font CosmicLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (12.0f, juce::Font::plain);
}

} // namespace morvantis
