#include "CosmicBackgroundView.h"

namespace morvantis
{
namespace
{
juce::Colour rgba (float r, float g, float b, float a)
{
    return juce::Colour::fromFloatRGBA (r, g, b, a);
}

/** Star positions: lower-left corners, with the origin at the bottom-left of the content. */
constexpr std::pair<float, float> stars[] { { 46, 48 }, { 88, 360 }, { 164, 317 }, { 243, 391 },
                                            { 370, 336 }, { 524, 388 }, { 575, 78 }, { 490, 164 } };
constexpr float starSize = 1.6f;
} // namespace

void CosmicBackgroundView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto height = bounds.getHeight();

    // The gradient runs at 35 degrees up from the horizontal, from corner to corner of the
    // view along that direction.
    const auto angle = juce::degreesToRadians (35.0f);
    const juce::Point<float> direction { std::cos (angle), -std::sin (angle) };
    const auto reach = std::abs (bounds.getWidth() * 0.5f * direction.x) + std::abs (height * 0.5f * direction.y);
    const auto centre = bounds.getCentre();
    g.setGradientFill ({ rgba (0.015f, 0.025f, 0.075f, 1.0f), centre - direction * reach,
                         rgba (0.055f, 0.02f, 0.12f, 1.0f), centre + direction * reach, false });
    g.fillRect (bounds);

    g.setColour (rgba (0.24f, 0.82f, 1.0f, 0.48f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 11.0f, 1.0f);

    g.setColour (rgba (0.38f, 0.87f, 1.0f, 0.6f));
    for (const auto& [x, y] : stars)
        g.fillRect (x, (float) designHeight - y - starSize, starSize, starSize);

    juce::Path orbit;
    orbit.startNewSubPath (0.0f, height - 62.0f);
    orbit.cubicTo (150.0f, height - 84.0f, 430.0f, height - 16.0f, bounds.getWidth(), height - 42.0f);
    g.setColour (rgba (0.58f, 0.25f, 1.0f, 0.48f));
    g.strokePath (orbit, juce::PathStrokeType (1.3f));
}

} // namespace morvantis
