// Opening the preset browser on a large folder: 5,000 user presets in 20 categories.
//   - presetFolderScan: reading the folder (every file read and checked);
//   - presetBrowserOpen: what opening the list costs, the scan and the list rebuilt.
// The presets are written once to a scratch folder, never to the user's.

#include "core/PluginProcessor.h"
#include "editor/PresetBrowser.h"
#include "presets/PresetLibrary.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int numPresets = 5000, numCategories = 20;

/** The scratch folder, filled on first use and removed when the program ends. */
const morvantis::PresetLibrary& largeLibrary()
{
    static const juce::TemporaryFile root;
    static const morvantis::PresetLibrary library = []
    {
        morvantis::MorvantisSynthAudioProcessor processor;
        const morvantis::PresetLibrary filled (root.getFile().getChildFile ("presets"));
        for (int i = 0; i < numPresets; ++i)
        {
            processor.setCurrentProgram (i % 114);
            juce::String error;
            filled.save (morvantis::PresetFile::fromState (processor.getValueTreeState(), "Preset " + juce::String (i),
                                                           "Category " + juce::String (i % numCategories)),
                         true, error);
        }
        return filled;
    }();
    static const struct Cleanup { ~Cleanup() { root.getFile().deleteRecursively(); } } cleanup;
    return library;
}

void presetFolderScan (benchmark::State& state)
{
    const auto& library = largeLibrary();
    size_t found = 0;
    for (auto _ : state)
        found = library.scan().size();
    state.counters["presets"] = (double) found;
}

void presetBrowserOpen (benchmark::State& state)
{
    morvantis::MorvantisSynthAudioProcessor processor;
    morvantis::PresetBrowser browser (processor, largeLibrary());
    for (auto _ : state)
        browser.rescan();
    state.counters["items"] = browser.list.getNumItems();
}
} // namespace

BENCHMARK (presetFolderScan)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (presetBrowserOpen)->Unit (benchmark::kMillisecond)->Iterations (5);
