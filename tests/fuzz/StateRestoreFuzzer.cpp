// libFuzzer target: any block a host hands back must leave the instrument
// consistent: no crash, no sanitizer report, every parameter within its range; a
// rejected block changes nothing, and an accepted one saves and restores exactly.

#include "FuzzInstrument.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<float> snapshot (morvantis::MorvantisSynthAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : morvantis::parameterIds)
        values.push_back (processor.getValueTreeState().getRawParameterValue (id)->load());
    return values;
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

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = morvantis::fuzz::instrument();

    // A program moves every parameter away from the last input's values, so a block
    // that restores nothing cannot pass for one that restores them.
    processor.setCurrentProgram ((int) (size % 114));
    const auto before = snapshot (processor);

    const auto accepted = processor.restoreState (data, (int) std::min (size, (size_t) INT32_MAX));
    checkConsistent (processor);

    if (! accepted)
    {
        if (snapshot (processor) != before)
            std::abort();
        return 0;
    }

    // Whatever was accepted saves, and restores to exactly the same values.
    const auto restored = snapshot (processor);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    processor.setCurrentProgram ((int) ((size + 57) % 114));
    if (! processor.restoreState (block.getData(), (int) block.getSize()))
        std::abort();
    checkConsistent (processor);
    if (snapshot (processor) != restored)
        std::abort();

    return 0;
}
