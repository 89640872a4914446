#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace morvantis
{

/** A Scala keyboard map (.kbm): which scale degree each MIDI key plays, and the frequency that
    pins the scale. Plain data; any thread.

    Keys from `first` to `last` are retuned; `middle` plays degree 0 of the mapping. With a map
    size of 0 each key is the next degree; otherwise key `middle + i` plays `entries[i mod size]`,
    transposed by the formal octave (degree `octaveDegree`) for every whole map it is away. An
    entry of `unmapped` (an "x" in the file) is a key that does not sound; so are keys outside
    `first` to `last`. The `reference` key sounds at `referenceHz`.
*/
struct KeyboardMap
{
    static constexpr int unmapped = -1;
    static constexpr int maxSize = 2048;

    int size = 0;
    int first = 0, last = 127, middle = 60, reference = 60;
    double referenceHz = 261.62556530059862; // twelve-tone middle C
    int octaveDegree = 0; // 0 with size 0: the scale's own period
    std::vector<int> entries;

    /** The degree a key plays, or nullopt for a key that does not sound. */
    std::optional<long long> degreeOf (int key) const noexcept;

    /** The map a .kbm text holds, or nullopt with "line N: what is wrong". Its degrees are
        checked against a scale by TuningTable, which knows the scale. */
    static std::optional<KeyboardMap> parse (const juce::String& text, juce::String& error);

    /** Without a .kbm: key 60 is degree 0 at twelve-tone middle C, and each key the next degree. */
    static KeyboardMap standard() { return {}; }
};

} // namespace morvantis
