#pragma once

#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

namespace morvantis::fuzz
{

/** One instrument for the whole fuzzing run, with the JUCE environment it needs. Both are
    kept until the process ends: destroying them from exit handlers races JUCE's own statics. */
inline MorvantisSynthAudioProcessor& instrument()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new MorvantisSynthAudioProcessor();
    juce::ignoreUnused (juce);
    return *processor;
}

} // namespace morvantis::fuzz
