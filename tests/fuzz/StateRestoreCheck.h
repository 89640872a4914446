#pragma once

#include "core/PluginProcessor.h"

#include <cmath>
#include <string>
#include <vector>

namespace morvantis::fuzz
{

/** What one fuzzer input did, and the first rule it broke (empty when none). Every fuzzer's
    check returns one; the fuzzer aborts on a broken rule, and the test replaying the seeds
    expects none and the outcome each named seed must have. */
struct CheckOutcome
{
    bool accepted = false;
    std::string brokenRule;
};

inline std::vector<float> rawParameterValues (MorvantisSynthAudioProcessor& processor)
{
    std::vector<float> values;
    for (const auto* id : parameterIds)
        values.push_back (processor.getValueTreeState().getRawParameterValue (id)->load());
    return values;
}

inline std::string firstValueOutOfRange (MorvantisSynthAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto raw = processor.getValueTreeState().getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        if (! std::isfinite (raw) || raw < range.start || raw > range.end)
            return ranged->getParameterID().toStdString();
    }
    return {};
}

/** Restores the block into the processor and checks what must hold for any block a host
    hands back: every parameter stays within its range; a rejected block changes nothing;
    an accepted one saves, and that restores to exactly the same values. */
inline CheckOutcome restoreAndCheck (MorvantisSynthAudioProcessor& processor, const uint8_t* data, size_t size)
{
    CheckOutcome outcome;

    // A program moves every parameter away from the last block's values, so a block
    // that restores nothing cannot pass for one that restores them.
    processor.setCurrentProgram ((int) (size % 114));
    const auto before = rawParameterValues (processor);

    outcome.accepted = processor.restoreState (data, (int) std::min (size, (size_t) INT32_MAX));
    if (const auto outside = firstValueOutOfRange (processor); ! outside.empty())
        return { outcome.accepted, "the restore left " + outside + " outside its range" };

    if (! outcome.accepted)
    {
        if (rawParameterValues (processor) != before)
            outcome.brokenRule = "a rejected block changed parameters";
        return outcome;
    }

    const auto restored = rawParameterValues (processor);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    processor.setCurrentProgram ((int) ((size + 57) % 114));
    if (! processor.restoreState (block.getData(), (int) block.getSize()))
        outcome.brokenRule = "the block saved after an accepted one was rejected";
    else if (! firstValueOutOfRange (processor).empty())
        outcome.brokenRule = "restoring the saved block left a value outside its range";
    else if (rawParameterValues (processor) != restored)
        outcome.brokenRule = "the saved block restored to other values";
    return outcome;
}

} // namespace morvantis::fuzz
