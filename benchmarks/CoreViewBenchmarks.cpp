// Opening cost of the editor's 3D core: from creating the view in a window until its
// context has built shader, buffers and both textures. Needs an X display:
//   xvfb-run -a build/benchmarks/morvantis_gui_benchmarks

#include "core/PluginProcessor.h"
#include "editor/GlbCosmicCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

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
} // namespace

BENCHMARK (openCoreView)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
