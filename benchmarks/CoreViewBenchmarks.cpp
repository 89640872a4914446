// The editor's 3D core under the X server it runs on (./test.sh and the figures: Xvfb with
// Mesa's software renderer):
//   - openCoreView: from creating the view in a window until its context has built shader,
//     buffers and both textures;
//   - frame/<width>x<height>/<mesh>/<msaa>: the time one frame takes, drawn and waited for,
//     at the core's size in the editor's smallest, default and largest window;
//   - appAtRest/<case>: the processor time of all the built Standalone app's threads, as a
//     share of one core, over 10 s with its editor open at 1120 x 720 and nothing touched:
//     moving, minimised, and with reduced motion.
//   xvfb-run -a -s "-screen 0 1920x1200x24" build/benchmarks/morvantis_gui_benchmarks

#include "core/PluginProcessor.h"
#include "editor/GlbCosmicCore.h"
#include "editor/OpenGLSupport.h"
#include "editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#if defined(MORVANTIS_STANDALONE_PATH)
 #include "DesktopWindows.h"
 #include "RunningApp.h"
#endif

namespace
{
void openCoreView (benchmark::State& state)
{
    morvantis::MorvantisSynthAudioProcessor processor;

    for (auto _ : state)
    {
        juce::DocumentWindow window ("Core", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (false);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto core = std::make_unique<morvantis::GlbCosmicCore> (processor.getValueTreeState());
        core->setSize (480, 360);
        window.setContentNonOwned (core.get(), true);
        window.setVisible (true);

        while (! core->isReady() && juce::Time::getMillisecondCounterHiRes() - start < 10000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) * 0.001);
        if (! core->isReady())
            state.SkipWithError ("the core never became ready");

        window.clearContentComponent();
    }
}

/** The core's own size in an editor of this size. */
juce::Rectangle<int> coreBoundsInEditor (morvantis::MorvantisSynthAudioProcessor& processor, int width, int height)
{
    morvantis::MorvantisSynthAudioProcessorEditor editor (processor);
    editor.setSize (width, height);
    return editor.getCore().getBounds();
}

void frameCost (benchmark::State& state, int editorWidth, int editorHeight, bool lightMesh, bool multisampling)
{
    morvantis::MorvantisSynthAudioProcessor processor;
    const auto bounds = coreBoundsInEditor (processor, editorWidth, editorHeight);

    juce::DocumentWindow window ("Core", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    morvantis::GlbCosmicCore core (processor.getValueTreeState(), morvantis::GlbCosmicCore::Art::embedded(),
                                   { multisampling, lightMesh, 1 });
    core.setSize (bounds.getWidth(), bounds.getHeight());
    window.setContentNonOwned (&core, true);
    window.setVisible (true);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! core.isReady() && juce::Time::getMillisecondCounterHiRes() - start < 20000.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    if (! core.isReady())
    {
        state.SkipWithError ("the core never became ready");
        return;
    }

    for (auto _ : state)
        state.SetIterationTime (core.measureFrameMilliseconds (5) * 0.001);

    state.counters["width"] = bounds.getWidth();
    state.counters["height"] = bounds.getHeight();
    window.clearContentComponent();
}

void registerFrames()
{
    for (auto [width, height] : { std::pair { 760, 520 }, { 1120, 720 }, { 1680, 1080 } })
        for (auto light : { false, true })
            for (auto msaa : { true, false })
            {
                const auto name = "frame/" + std::to_string (width) + "x" + std::to_string (height) + (light ? "/light" : "/full")
                                + (msaa ? "/msaa" : "/plain");
                benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { frameCost (s, width, height, light, msaa); })
                    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (6);
            }
}

#if defined(MORVANTIS_STANDALONE_PATH)
enum class AppCase
{
    moving,
    minimised,
    reducedMotion
};

void appAtRest (benchmark::State& state, AppCase which)
{
    using namespace morvantis::test;
    constexpr double seconds = 10.0;

    for (auto _ : state)
    {
        ScratchHome home;
        if (which == AppCase::reducedMotion)
        {
            const auto preferences = home.config().getChildFile ("morvantis-synth/editor.xml");
            preferences.getParentDirectory().createDirectory();
            preferences.replaceWithText ("<MorvantisEditor formatVersion=\"1\" reduceMotion=\"1\"/>\n");
        }

        RunningApp app (home);
        morvantis::test::Display desktop;
        const auto window = desktop.get() != nullptr ? desktop.findWindow ("Morvantis Synth") : 0;
        if (window == 0)
        {
            state.SkipWithError ("the app's window never appeared");
            return;
        }
        if (which == AppCase::minimised)
            desktop.setMinimised (window, true);

        juce::Thread::sleep (3000); // past the opening: the editor built, the core's context made
        const auto before = app.processorSeconds();
        juce::Thread::sleep ((int) (seconds * 1000.0));
        const auto used = app.processorSeconds() - before;
        state.SetIterationTime (seconds);
        state.counters["percentOfOneCore"] = 100.0 * used / seconds;
    }
}

void registerApp()
{
    for (auto [name, which] : { std::pair { "appAtRest/moving", AppCase::moving }, { "appAtRest/minimised", AppCase::minimised },
                                { "appAtRest/reducedMotion", AppCase::reducedMotion } })
        benchmark::RegisterBenchmark (name, [which = which] (benchmark::State& s) { appAtRest (s, which); })
            ->UseManualTime()->Unit (benchmark::kSecond)->Iterations (1);
}
#else
void registerApp() {}
#endif
} // namespace

BENCHMARK (openCoreView)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    std::cout << "OpenGL renderer: " << morvantis::openGLRendererName()
              << (morvantis::isSoftwareOpenGLRenderer() ? " (software)" : "") << std::endl;
    registerFrames();
    registerApp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
