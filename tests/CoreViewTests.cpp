// The core view in a real window with a real OpenGL 3.2 core context (run under Xvfb
// with Mesa's software renderer), its pixels read back after the last frame.

#include "TestHelpers.h"

#include "editor/EditorPreferences.h"
#include "editor/GlbCosmicCore.h"
#include "editor/OpenGLSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "DesktopWindows.h"

#include <functional>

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
    brokenMesh.mesh = brokenMesh.lightMesh = wrongMagic;
    brokenMesh.meshSize = brokenMesh.lightMeshSize = 12;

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

namespace
{
/** Runs the message loop for a while, as the editor would sit open. */
void sitFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
} // namespace

// Where OpenGL is drawn in software every triangle and every sample costs the processor: the
// light mesh, no multisampling, fewer frames. A GPU keeps the full art.
TEST (CoreView, ASoftwareRendererDrawsTheLightMeshWithoutMultisampling)
{
    struct Case
    {
        const char* renderer;
        bool software;
    };
    for (const auto& c : { Case { "llvmpipe (LLVM 15.0.6, 256 bits)", true }, Case { "softpipe", true },
                           Case { "Software Rasterizer", true }, Case { "Apple Software Renderer", true },
                           Case { "Microsoft Basic Render Driver", true },
                           Case { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
                           Case { "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false },
                           Case { "NVIDIA GeForce RTX 3060/PCIe/SSE2", false }, Case { "Apple M2", false } })
        EXPECT_EQ (isSoftwareRendererName (c.renderer), c.software) << c.renderer;

    const auto software = GlbCosmicCore::Quality::forRenderer (true), gpu = GlbCosmicCore::Quality::forRenderer (false);
    EXPECT_TRUE (software.lightMesh);
    EXPECT_FALSE (software.multisampling);
    EXPECT_GE (software.framesPerSecond, 10);
    EXPECT_FALSE (gpu.lightMesh);
    EXPECT_TRUE (gpu.multisampling);
    EXPECT_EQ (gpu.framesPerSecond, 30);

    // Here, under Xvfb, OpenGL is Mesa's llvmpipe: the core takes the software quality.
    EXPECT_TRUE (isSoftwareOpenGLRenderer()) << openGLRendererName();
    CoreWindow view;
    EXPECT_TRUE (view.core->getQuality().lightMesh);
    EXPECT_FALSE (view.core->getQuality().multisampling);
}

// Frames are paced by the clock, at most 30 a second, whatever the display could do.
TEST (CoreView, DrawsAtMostThirtyFramesASecond)
{
    CoreWindow view;
    ASSERT_TRUE (view.waitUntilRendered (true));
    const auto before = view.core->getFramesDrawn();
    sitFor (2000);
    const auto frames = view.core->getFramesDrawn() - before;
    EXPECT_LE (frames, 2 * view.core->getQuality().framesPerSecond + 2);
    EXPECT_GE (frames, 5) << "the core stopped turning";
}

// Nobody sees a frame of a hidden view, in a hidden or minimised window or of no size: none is
// drawn, and drawing goes on the moment it shows again.
TEST (CoreView, DrawsNoFrameWhileItCannotBeSeen)
{
    CoreWindow view;
    ASSERT_TRUE (view.waitUntilRendered (true));
    ASSERT_FALSE (view.core->isMotionReduced());
    Display desktop;
    ASSERT_NE (desktop.get(), nullptr);
    const auto peerWindow = (Window) (juce::pointer_sized_uint) view.window.getWindowHandle();

    struct Case
    {
        const char* what;
        std::function<void()> hide, show;
    };
    const Case cases[] {
        { "the view hidden", [&] { view.core->setVisible (false); }, [&] { view.core->setVisible (true); } },
        { "the window hidden", [&] { view.window.setVisible (false); }, [&] { view.window.setVisible (true); } },
        { "the window minimised", [&] { desktop.setMinimised (peerWindow, true); }, [&] { desktop.setMinimised (peerWindow, false); } },
        { "no size", [&] { view.core->setSize (0, 0); }, [&] { view.core->setSize (viewWidth, viewHeight); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.hide();
        sitFor (300); // a frame already asked for may still come
        const auto hidden = view.core->getFramesDrawn();
        sitFor (1000); // thirty frames' time
        EXPECT_EQ (view.core->getFramesDrawn(), hidden);

        c.show();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return view.core->getFramesDrawn() > hidden + 2; }, 10000)) << "drawing did not resume";
    }
}

// Reduced motion: the core stands still, and draws only when what it shows changes.
TEST (CoreView, ReducedMotionStandsStillAndStillFollowsTheParameters)
{
    CoreWindow view;
    ASSERT_TRUE (view.waitUntilRendered (true));
    view.core->setReducedMotion (true);
    sitFor (300);

    const auto rotation = view.core->getRotation();
    const auto still = view.core->readLastFrame();
    sitFor (300); // reading drew a frame (or two) of its own
    const auto frames = view.core->getFramesDrawn();
    sitFor (1000);
    EXPECT_EQ (view.core->getFramesDrawn(), frames) << "a still core kept drawing";
    EXPECT_EQ (view.core->getRotation(), rotation);

    // The oscillator levels light the core: a change reaches the picture, without a turn.
    setRawParameter (view.processor.getValueTreeState(), "osc1Level", 0.0f);
    setRawParameter (view.processor.getValueTreeState(), "osc2Level", 0.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return view.core->getFramesDrawn() > frames; }, 5000));
    EXPECT_EQ (view.core->getRotation(), rotation);
    const auto dimmer = view.core->readLastFrame();
    int changed = 0;
    for (int y = 0; y < still.getHeight(); y += 3)
        for (int x = 0; x < still.getWidth(); x += 3)
            changed += still.getPixelAt (x, y) != dimmer.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 100) << "the picture did not follow the levels";

    // Moving again, it turns on from where it stood.
    view.core->setReducedMotion (false);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return view.core->getRotation() != rotation; }, 5000));
}

// The choice is the player's: kept in their settings folder, read by every new instance.
TEST (CoreView, ReducedMotionIsRememberedAcrossInstances)
{
    const auto file = EditorPreferences::file();
    file.deleteFile();
    {
        CoreWindow first;
        EXPECT_FALSE (first.core->isMotionReduced());
        first.core->setReducedMotion (true);
    }
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().contains ("reduceMotion=\"1\""));
    {
        CoreWindow second;
        EXPECT_TRUE (second.core->isMotionReduced());
        second.core->setReducedMotion (false);
    }
    CoreWindow third;
    EXPECT_FALSE (third.core->isMotionReduced());

    // A damaged file leaves the default, and the next choice replaces it.
    file.replaceWithText ("<MorvantisEditor reduceMotion=\"1\"");
    CoreWindow fourth;
    EXPECT_FALSE (fourth.core->isMotionReduced());
    fourth.core->setReducedMotion (true);
    EXPECT_TRUE (EditorPreferences::load().reduceMotion);
    file.deleteFile();
}

// The option lives in the view's context menu: a right click, or the keyboard's menu key.
TEST (CoreView, ItsContextMenuOpensFromTheMouseAndTheKeyboard)
{
    CoreWindow view;
    ASSERT_TRUE (view.waitUntilRendered (true));
    auto& modals = *juce::ModalComponentManager::getInstance();

    const auto centre = view.core->getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent rightClick (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::popupMenuClickModifier),
                                       1.0f, 0.0f, 0.0f, 0.0f, 0.0f, view.core.get(), view.core.get(), juce::Time::getCurrentTime(),
                                       centre, juce::Time::getCurrentTime(), 1, false);
    view.core->mouseDown (rightClick);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return modals.getNumModalComponents() > 0; }, 5000)) << "no menu";
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return modals.getNumModalComponents() == 0; }, 5000));

    EXPECT_TRUE (view.core->keyPressed (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return modals.getNumModalComponents() > 0; }, 5000)) << "no menu from the keyboard";
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessagesUntil ([&] { return modals.getNumModalComponents() == 0; }, 5000);
}

} // namespace morvantis::test
