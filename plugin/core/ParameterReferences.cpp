/*
 * Looks up each listed parameter's raw value pointer by its ID once, asserting in debug builds
 * that every ID exists.
 */
#include "core/ParameterReferences.h"

namespace morvantis
{

ParameterReferences::ParameterReferences (juce::AudioProcessorValueTreeState& state)
{
#define MORVANTIS_PARAMETER_LOOKUP(name) \
    name = state.getRawParameterValue (#name); \
    jassert (name != nullptr);
    MORVANTIS_FOR_EACH_PARAMETER (MORVANTIS_PARAMETER_LOOKUP)
#undef MORVANTIS_PARAMETER_LOOKUP
}

} // namespace morvantis
