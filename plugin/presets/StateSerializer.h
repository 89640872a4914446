#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** Turns the parameter state into the block hosts store with a project, and back.

    Called on host threads outside the audio callback; copyState() and
    replaceState() are JUCE's thread-safe entry points for exactly this.
*/
class StateSerializer
{
public:
    StateSerializer() = delete;

    /** Version written with every block; readers accept any. */
    static constexpr int formatVersion = 1;

    static void save (juce::AudioProcessorValueTreeState& state, juce::MemoryBlock& destData);

    /** Replaces the state from a saved block. Returns false, leaving every
        parameter as it was, for a block this instrument cannot have written.
    */
    static bool restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes);
};

} // namespace morvantis
