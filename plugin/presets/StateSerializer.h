#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** What a state block carries beside the 37 parameters. Each part is optional, and a block
    without any of them is exactly what the first release saved.

    In the block: the root's "formatVersion", then the preset attributes below, then the 37
    PARAM elements (then, from later features, their own elements).
*/
struct StateExtras
{
    /** Root attribute "presetName": the preset or factory program loaded when the block was
        saved; empty when none is known (a fresh instance, a block from an earlier build). */
    juce::String presetName;

    /** Root attribute "presetEdited" = "1": the sound had been changed since it was loaded. */
    bool presetEdited = false;

    /** Longest preset name a block may bring; anything longer is cut there. */
    static constexpr int maxNameLength = 256;

    /** The "MidiMap" element after the PARAM elements: the instance's controller mapping, present
        whenever it has been set in any way (an empty element: cleared). Null for none, and then a
        restore leaves the instance's mapping as it is. Checked by its owner, not here. */
    std::shared_ptr<const juce::XmlElement> midiMap;

    /** The "Tuning" element after the MidiMap: the scale and keyboard map the instance plays in.
        Null in standard tuning; a block without it restores standard tuning. Checked by its
        owner, not here. */
    std::shared_ptr<const juce::XmlElement> tuning;
};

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
    static void save (juce::AudioProcessorValueTreeState& state, const StateExtras& extras, juce::MemoryBlock& destData);

    /** Replaces the state from a saved block. Returns false, leaving every
        parameter as it was, for a block this instrument cannot have written.
        `extras` receives what the block carries beside the parameters (each part reset
        where the block has none); it is left alone for a rejected block.
    */
    static bool restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes);
    static bool restore (juce::AudioProcessorValueTreeState& state, const void* data, int sizeInBytes, StateExtras& extras);

    /** The state's element as a preset file holds it: the root's "formatVersion" and the PARAM
        elements with the same ids, values and order as a saved block's, and nothing else. */
    static std::unique_ptr<juce::XmlElement> createParameterElement (juce::AudioProcessorValueTreeState& state);

    /** Sets every parameter from a parameter element, each exactly once, in host order: the
        stored value read and clamped as a restore reads it, or the parameter's default where the
        element has none (as a factory program does). */
    static void applyParameterElement (juce::AudioProcessorValueTreeState& state, const juce::XmlElement& element);
};

} // namespace morvantis
