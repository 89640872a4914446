#pragma once

#include "synth/KeyboardMap.h"
#include "synth/ScalaScale.h"

#include <array>
#include <optional>

namespace morvantis
{

/** Each MIDI key's base frequency in a scale and keyboard map, and whether it sounds: what the
    engine reads at a note-on. Built and checked off the audio thread, then handed over whole.

    Base frequencies are kept from 1 Hz to 20 kHz (the oscillators keep every copy, after
    octave, semitone, fine, unison and bend, below Nyquist themselves); a key whose pitch cannot
    be worked out at all does not sound, so nothing here is ever NaN or infinite.
*/
struct TuningTable
{
    static constexpr double lowestHz = 1.0, highestHz = 20000.0;

    std::array<double, 128> hz {};
    std::array<bool, 128> sounds {};

    /** The table for a scale and a map (or the standard map: key 60 at twelve-tone middle C), or
        nullopt with what in the map does not fit the scale. */
    static std::optional<TuningTable> build (const ScalaScale& scale, const KeyboardMap& map, juce::String& error);
};

} // namespace morvantis
