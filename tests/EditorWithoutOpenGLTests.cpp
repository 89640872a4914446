// The editor where the display offers no OpenGL 3.2 core context: run only under an X
// server without GLX, or with Mesa held below 3.2 (see CMakeLists.txt).

#include "EditorControlChecks.h"
#include "EditorInHostWindow.h"
#include "TestHelpers.h"

#include "editor/OpenGLSupport.h"
#include "editor/PluginEditor.h"

namespace morvantis::test
{

TEST (WithoutOpenGL, TheEditorOpensWorksAndShowsTheBackgroundWhereTheCoreWouldBe)
{
    // ASSERT rather than EXPECT stops the test at once on a display that does offer an OpenGL 3.2
    // core context, where the fallback would never be exercised.
    ASSERT_FALSE (canCreateCoreOpenGLContext()) << "this display offers OpenGL 3.2: the test proves nothing here";

    MorvantisSynthAudioProcessor processor;
    // Each round builds a fresh host window and editor on the same processor, so round 1 checks
    // that the editor reopens after one was destroyed.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        EditorInHostWindow host (processor);
        auto& editor = host.editor();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.isShowing(); }));

        auto& core = editor.getCore();
        EXPECT_FALSE (core.isUsingOpenGL());
        const auto pixels = editor.createComponentSnapshot (core.getBounds());
        int wrong = 0;
        // Every seventh pixel in each direction is compared with the background colour; wrong
        // counts the misses.
        for (int y = 0; y < pixels.getHeight(); y += 7)
            for (int x = 0; x < pixels.getWidth(); x += 7)
                wrong += pixels.getPixelAt (x, y).getARGB() == GlbCosmicCore::backgroundArgb ? 0 : 1;
        EXPECT_EQ (wrong, 0) << "e.g. " << pixels.getPixelAt (pixels.getWidth() / 2, pixels.getHeight() / 2).toDisplayString (true)
                             << " in " << editor.getCoreArea().toString() << ", core at " << core.getBounds().toString();

        // Every knob and list still drives its parameter, and follows it.
        expectEveryControlDrivesItsOwnParameter (processor, editor);
        // Combo ids are one above program indices: id 24 selects program 23 in round 0, id 25
        // selects program 24 in round 1.
        editor.getPresetBox().setSelectedId (24 + round, juce::sendNotificationSync);
        EXPECT_EQ (processor.getCurrentProgram(), 23 + round);
        const auto cutoff = processor.getParameterReferences().filterCutoff->load();
        // Messages are pumped until the first filter slider is within 0.01 of the cutoff
        // parameter's value.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (editor.getFilterControls()[0]->slider.getValue() - cutoff) < 0.01; }));

        // Only the width is compared after each resize.
        for (auto size : { juce::Point<int> (760, 520), juce::Point<int> (1680, 1080) })
        {
            editor.setSize (size.x, size.y);
            EXPECT_EQ (editor.getWidth(), size.x);
        }
    }
}

} // namespace morvantis::test
