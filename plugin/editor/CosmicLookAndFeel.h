#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvantis
{

/** The editor's dark cyan-and-violet look: glowing dials with a tick ring, dark
    rounded lists with an accent line and a chevron. Message thread only; nothing
    is cached between paints.
*/
class CosmicLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CosmicLookAndFeel();
    ~CosmicLookAndFeel() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Fixed colours of the drawings, 0xAARRGGBB.
    static constexpr juce::uint32 knobFace = 0xff05091a, knobHalo = 0x2954e5ff, knobRim = 0xff31568a;
    static constexpr juce::uint32 litTick = 0xb854e5ff, unlitTick = 0x3854e5ff;
    static constexpr juce::uint32 valueLow = 0xff54e5ff, valueHigh = 0xffa47bff, hoverRing = 0x1f54e5ff;
    static constexpr juce::uint32 comboOutline = 0x7a54e5ff, comboAccent = 0x66a47bff;
};

} // namespace morvantis
