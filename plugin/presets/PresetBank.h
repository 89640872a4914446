#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace morvantis
{

/** The 114 factory programs: 32 stored, 82 computed from their index.

    Applying a program is a series of ordinary parameter changes (the host
    sees them like any automation), so it runs on whichever thread asks for it
    and never on the audio thread.
*/
class PresetBank
{
public:
    PresetBank() = delete;

    static int size() noexcept { return 114; }

    /** The program's name; indices outside 0..113 are clamped. */
    static juce::String name (int index);

    /** Gives every parameter the program's value, or its default where the program sets
        none (raw values, clamped and snapped by each parameter). Each parameter is set
        exactly once, so nothing passes through its default on the way. Indices are clamped.
    */
    static void apply (juce::AudioProcessorValueTreeState& state, int index);

    static int clampIndex (int index) noexcept { return juce::jlimit (0, size() - 1, index); }

    /** One stored setting: a parameter ID and its raw value (choice index, integer, seconds, Hz, dB, 0-1). */
    struct Entry
    {
        const char* parameterId;
        float value;
    };

    static constexpr int numStoredPrograms = 32;

    /** What stored program 0..31 sets, in the order it sets it. */
    static const std::vector<Entry>& storedEntries (int index);
};

} // namespace morvantis
