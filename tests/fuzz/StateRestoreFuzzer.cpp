// libFuzzer target: any block a host hands back must leave the instrument
// consistent: no crash, no sanitizer report, every parameter within its range.

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>

namespace
{
morvantis::MorvantisSynthAudioProcessor& instrument()
{
    // Kept until the process ends: destroying them from exit handlers races JUCE's own statics.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new morvantis::MorvantisSynthAudioProcessor();
    juce::ignoreUnused (juce);
    return *processor;
}

void checkConsistent (morvantis::MorvantisSynthAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto raw = processor.getValueTreeState().getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = instrument();
    const auto accepted = processor.restoreState (data, (int) std::min (size, (size_t) INT32_MAX));
    checkConsistent (processor);

    if (accepted)
    {
        // Whatever was accepted saves and restores again.
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        if (! processor.restoreState (block.getData(), (int) block.getSize()))
            std::abort();
        checkConsistent (processor);
    }

    return 0;
}
