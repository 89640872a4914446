// The look and feel, judged on pixels rendered with JUCE's software renderer.

#include "TestHelpers.h"

#include "editor/CosmicLookAndFeel.h"
#include "editor/ParameterControl.h"

namespace morvantis::test
{
namespace
{
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

juce::Image renderDial (float sliderPos, int width = 60, int height = 60)
{
    CosmicLookAndFeel lookAndFeel;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    lookAndFeel.drawRotarySlider (g, 0, 0, width, height, sliderPos, startAngle, endAngle, slider);
    return image;
}

/** The pixel at radius r along a rotary angle from a centre. */
juce::Colour atAngle (const juce::Image& image, float cx, float cy, float angle, float radius)
{
    return image.getPixelAt (juce::roundToInt (cx + radius * std::sin (angle)), juce::roundToInt (cy - radius * std::cos (angle)));
}

/** The most opaque pixel within one pixel of a point: thin antialiased lines spread over two. */
int maxAlphaAround (const juce::Image& image, float x, float y)
{
    int alpha = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            alpha = std::max (alpha, (int) image.getPixelAt (juce::roundToInt (x) + dx, juce::roundToInt (y) + dy).getAlpha());
    return alpha;
}

float tickAngle (int i) { return startAngle + (float) i / 15.0f * (endAngle - startAngle); }

bool closeTo (juce::Colour actual, juce::uint32 expected, int tolerance = 4)
{
    const juce::Colour e (expected);
    return std::abs (actual.getRed() - e.getRed()) <= tolerance && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - e.getBlue()) <= tolerance;
}
} // namespace

TEST (CosmicLookAndFeel, DialGeometryAndFace)
{
    const auto dial = renderDial (0.5f);
    // Face (r 24 around (30, 30)) away from the arc, pointer and dot; nothing outside the halo.
    EXPECT_TRUE (closeTo (dial.getPixelAt (40, 40), CosmicLookAndFeel::knobFace)) << dial.getPixelAt (40, 40).toDisplayString (true);
    EXPECT_EQ (dial.getPixelAt (0, 0).getAlpha(), 0);
    // The rim at radius 24 and the faint halo at 27.5 are drawn; the gap between them is not.
    EXPECT_GT (maxAlphaAround (dial, 54, 30), 100);
    EXPECT_GT (maxAlphaAround (dial, 57.5f, 30), 10);
    EXPECT_EQ (dial.getPixelAt (56, 30).getAlpha(), 0);

    // A 60 x 80 area centres the same dial at (30, 40).
    const auto tall = renderDial (0.5f, 60, 80);
    EXPECT_TRUE (closeTo (tall.getPixelAt (40, 50), CosmicLookAndFeel::knobFace));
    EXPECT_EQ (tall.getPixelAt (30, 9).getAlpha(), 0);
    EXPECT_GT (tall.getPixelAt (30, 16).getAlpha(), 100); // rim at the top: 40 - 24
}

TEST (CosmicLookAndFeel, LitTicksFollowTheValue)
{
    struct Case { float position; int lastLit; };
    for (const auto& c : { Case { 0.0f, 0 }, Case { 0.5f, 7 }, Case { 1.0f, 15 } })
    {
        SCOPED_TRACE (c.position);
        const auto dial = renderDial (c.position);
        for (int i = 0; i < 16; ++i)
        {
            const auto middle = i % 4 == 0 ? 30.1f : 29.4f; // along the tick: 28.5 + 3.2 or 1.8
            const auto angle = tickAngle (i);
            const auto alpha = maxAlphaAround (dial, 30.0f + middle * std::sin (angle), 30.0f - middle * std::cos (angle));
            if (i <= c.lastLit)
                EXPECT_GT (alpha, 64) << "tick " << i << " should be lit";
            else
                EXPECT_LT (alpha, 60) << "tick " << i << " should be dim";
        }
    }
}

TEST (CosmicLookAndFeel, ValueColourRunsFromCyanToViolet)
{
    EXPECT_TRUE (closeTo (renderDial (0.0f).getPixelAt (30, 30), CosmicLookAndFeel::valueLow, 1));
    EXPECT_TRUE (closeTo (renderDial (1.0f).getPixelAt (30, 30), CosmicLookAndFeel::valueHigh, 1));

    // At 0 the arc is empty; at 1 it covers the sweep (radius 22), in the value colour.
    const auto empty = renderDial (0.0f);
    const auto full = renderDial (1.0f);
    const auto side = juce::MathConstants<float>::pi * 1.5f; // nine o'clock, inside the sweep
    EXPECT_TRUE (closeTo (atAngle (empty, 30, 30, side, 22.0f), CosmicLookAndFeel::knobFace));
    EXPECT_TRUE (closeTo (atAngle (full, 30, 30, side, 22.0f), CosmicLookAndFeel::valueHigh, 12));
}

TEST (CosmicLookAndFeel, ComboBoxBodyAccentAndChevron)
{
    CosmicLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    juce::Image image (juce::Image::ARGB, 120, 24, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 120, 24, false, 0, 0, 120, 24, box);
    }
    box.setLookAndFeel (nullptr);

    EXPECT_TRUE (closeTo (image.getPixelAt (60, 12), 0xff080d1c)) << image.getPixelAt (60, 12).toDisplayString (true);
    EXPECT_GT (image.getPixelAt (60, 0).getBlue(), 90);          // outline along the top
    // The violet accent line runs along the bottom over the cyan outline: redder than the top edge.
    EXPECT_GT (image.getPixelAt (60, 23).getRed(), image.getPixelAt (60, 0).getRed() + 10);
    // The chevron through (102, 10), (106, 14), (110, 10), in the arrow colour.
    for (auto [x, y] : { std::pair { 103, 11 }, { 106, 14 }, { 109, 11 } })
        EXPECT_GT (image.getPixelAt (x, y).getBlue(), 120) << x << "," << y;
    EXPECT_LT (image.getPixelAt (106, 9).getBlue(), 60);          // open at the top

    juce::ComboBox other;
    const auto font = lookAndFeel.getComboBoxFont (other);
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_FALSE (font.isBold());
}

TEST (ParameterControls, KnobsAreLabelledBoundAndReturnToDefault)
{
    MorvantisSynthAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    ParameterControl knob;
    knob.bind (state, "noiseSpread", "Noise Width");
    knob.setBounds (0, 0, 93, 130);
    EXPECT_EQ (knob.label.getText(), "NOISE WIDTH");
    EXPECT_EQ (knob.label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (0, 0, 93, 15));
    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 15, 93, 115));
    EXPECT_EQ (knob.slider.getTextBoxWidth(), 60);
    EXPECT_EQ (knob.slider.getTextBoxHeight(), 17);
    EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // A host change moves the knob at the next refresh; a double-click value is the parameter's default.
    setRawParameter (state, "noiseSpread", 0.25f);
    EXPECT_NEAR (knob.slider.getValue(), 0.7, 1.0e-6);
    knob.refresh();
    EXPECT_NEAR (knob.slider.getValue(), 0.25, 1.0e-6);
    EXPECT_TRUE (knob.slider.isDoubleClickReturnEnabled());
    EXPECT_NEAR (knob.slider.getDoubleClickReturnValue(), 0.7, 1.0e-6);
    knob.slider.setValue (knob.slider.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_NEAR (processor.getParameterReferences().noiseSpread->load(), 0.7f, 1.0e-6f);

    // Typing into the value box goes through the parameter's text conversion.
    ParameterControl output;
    output.bind (state, "masterLevel", "Output");
    output.slider.setValue (output.slider.getValueFromText ("-30"), juce::sendNotificationSync);
    EXPECT_NEAR (processor.getParameterReferences().masterLevel->load(), -30.0f, 1.0e-4f);

    // Too little height: everything to the label.
    knob.setBounds (0, 0, 93, 10);
    EXPECT_EQ (knob.label.getHeight(), 10);
    EXPECT_EQ (knob.slider.getHeight(), 0);
}

TEST (ParameterControls, ListsHoldTheChoicesAndFollowTheParameter)
{
    MorvantisSynthAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    ChoiceControl list;
    list.bind (state, "filterType", "Mode");
    list.setBounds (0, 0, 144, 45);
    EXPECT_EQ (list.label.getText(), "MODE");
    EXPECT_EQ (list.label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_EQ (list.comboBox.getBounds(), juce::Rectangle<int> (0, 17, 144, 26));

    ASSERT_EQ (list.comboBox.getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list.comboBox.getItemId (i), i + 1);
    EXPECT_EQ (list.comboBox.getItemText (2), "Band-pass");

    list.comboBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.getParameterReferences().filterType->load(), 2.0f);
    setRawParameter (state, "filterType", 1.0f);
    list.refresh();
    EXPECT_EQ (list.comboBox.getSelectedId(), 2);

    // An unknown ID: the caption shows, nothing is bound.
    ChoiceControl stray;
    stray.bind (state, "noSuchParameter", "Ghost");
    EXPECT_EQ (stray.label.getText(), "GHOST");
    EXPECT_EQ (stray.comboBox.getNumItems(), 0);
    ParameterControl strayKnob;
    strayKnob.bind (state, "noSuchParameter", "Ghost");
    EXPECT_FALSE (strayKnob.isBound());
    EXPECT_FALSE (stray.isBound());
    EXPECT_FALSE (strayKnob.slider.isDoubleClickReturnEnabled());
}

} // namespace morvantis::test
