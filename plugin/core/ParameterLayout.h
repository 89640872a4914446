#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** Builds the instrument's 37 automatable parameters in host order.

    The order, IDs, ranges and defaults are part of every saved project and
    preset: never reorder, rename or reuse an ID.
*/
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

/** Number of parameters createParameterLayout() creates. */
inline constexpr int numParameters = 37;

} // namespace morvantis
