// The core view in a real window with a real OpenGL 3.2 core context (run under Xvfb
// with Mesa's software renderer), its pixels read back after the last frame.

#include "TestHelpers.h"

#include "editor/GlbCosmicCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvantis::test
{
namespace
{
constexpr int viewWidth = 320, viewHeight = 240;

class CoreWindow
{
public:
    explicit CoreWindow (GlbCosmicCore::Art art = GlbCosmicCore::Art::embedded())
        : core (std::make_unique<GlbCosmicCore> (processor.getValueTreeState(), std::move (art)))
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (core.get(), false);
        core->setSize (viewWidth, viewHeight);
        window.setContentComponentSize (viewWidth, viewHeight);
        window.setVisible (true);
    }

    ~CoreWindow()
    {
        window.clearContentComponent();
        core.reset();
    }

    /** Lets the GL thread build everything (or fail to) and draw a few frames. */
    bool waitUntilRendered (bool expectReady)
    {
        return pumpMessagesUntil ([&] { return core->getFramesDrawn() >= 3 && core->isReady() == expectReady; });
    }

    MorvantisSynthAudioProcessor processor;
    std::unique_ptr<GlbCosmicCore> core;
    juce::DocumentWindow window { "Core", juce::Colours::black, juce::DocumentWindow::closeButton };
};

bool isClearColour (juce::Colour c)
{
    return std::abs (c.getRed() - 6) <= 1 && std::abs (c.getGreen() - 10) <= 1 && std::abs (c.getBlue() - 26) <= 1;
}

int countDrawn (const juce::Image& pixels, juce::Rectangle<int> area)
{
    int drawn = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            drawn += isClearColour (pixels.getPixelAt (x, y)) ? 0 : 1;
    return drawn;
}
} // namespace

TEST (CoreView, DrawsTheCoreOnItsBackground)
{
    CoreWindow view;
    ASSERT_TRUE (view.waitUntilRendered (true)) << "the GL resources were never built";
    const auto pixels = view.core->readLastFrame();
    ASSERT_GT (pixels.getWidth(), 0);

    const auto centre = juce::Rectangle<int> (0, 0, pixels.getWidth(), pixels.getHeight()).withSizeKeepingCentre (60, 60);
    EXPECT_GT (countDrawn (pixels, centre), 60 * 60 * 9 / 10);
    for (auto [x, y] : { std::pair { 2, 2 }, { pixels.getWidth() - 3, 2 }, { 2, pixels.getHeight() - 3 }, { pixels.getWidth() - 3, pixels.getHeight() - 3 } })
        EXPECT_TRUE (isClearColour (pixels.getPixelAt (x, y))) << x << "," << y << " is " << pixels.getPixelAt (x, y).toDisplayString (false);
}

TEST (CoreView, BrokenArtShowsOnlyTheBackground)
{
    auto brokenMesh = GlbCosmicCore::Art::embedded();
    static const char wrongMagic[] = "CSM3\0\0\0\0\0\0\0\0";
    brokenMesh.mesh = wrongMagic;
    brokenMesh.meshSize = 12;

    auto brokenShader = GlbCosmicCore::Art::embedded();
    brokenShader.fragmentShader = "void main(){ gl_FragColor = undefinedThing; }";

    for (auto& art : { brokenMesh, brokenShader })
    {
        CoreWindow view (art);
        EXPECT_TRUE (view.waitUntilRendered (false));
        const auto pixels = view.core->readLastFrame();
        ASSERT_GT (pixels.getWidth(), 0);
        EXPECT_EQ (countDrawn (pixels, { 0, 0, pixels.getWidth(), pixels.getHeight() }), 0);
    }
}

TEST (CoreView, ClosingAndReopeningRebuildsEverything)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        CoreWindow view;
        ASSERT_TRUE (view.waitUntilRendered (true));
        const auto pixels = view.core->readLastFrame();
        const auto centre = juce::Rectangle<int> (0, 0, pixels.getWidth(), pixels.getHeight()).withSizeKeepingCentre (40, 40);
        EXPECT_GT (countDrawn (pixels, centre), 40 * 40 / 2);
    }
}

} // namespace morvantis::test
