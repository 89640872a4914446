#include "synth/TuningTable.h"

#include <cmath>

namespace morvantis
{

std::optional<TuningTable> TuningTable::build (const ScalaScale& scale, const KeyboardMap& map, juce::String& error)
{
    const auto notes = scale.size();
    for (const auto entry : map.entries)
        if (entry > notes)
        {
            error = "the keyboard map plays degree " + juce::String (entry) + ", beyond the " + juce::String (notes) + "-note scale";
            return std::nullopt;
        }
    if (map.octaveDegree > notes)
    {
        error = "the keyboard map's formal octave is degree " + juce::String (map.octaveDegree) + ", beyond the "
                + juce::String (notes) + "-note scale";
        return std::nullopt;
    }

    // Without a map of its own, a map repeats every scale period (size 0 needs no octave).
    auto effective = map;
    if (effective.size == 0)
        effective.octaveDegree = notes;

    // The reference key pins the scale, whether or not it is among the keys retuned; a map
    // that leaves it silent ("x") pins nothing.
    auto unbounded = effective;
    unbounded.first = 0;
    unbounded.last = 127;
    const auto referenceDegree = unbounded.degreeOf (effective.reference);
    if (! referenceDegree)
    {
        error = "the keyboard map's reference note " + juce::String (map.reference) + " plays no scale degree (it is an x)";
        return std::nullopt;
    }
    const auto referenceCents = scale.centsOf (*referenceDegree);

    TuningTable table;
    for (int key = 0; key < 128; ++key)
    {
        const auto degree = effective.degreeOf (key);
        table.sounds[(size_t) key] = false;
        table.hz[(size_t) key] = lowestHz;
        if (! degree)
            continue;

        const auto hz = map.referenceHz * std::exp2 ((scale.centsOf (*degree) - referenceCents) / 1200.0);
        if (std::isnan (hz))
            continue;
        table.hz[(size_t) key] = std::clamp (hz, lowestHz, highestHz);
        table.sounds[(size_t) key] = true;
    }
    return table;
}

} // namespace morvantis
