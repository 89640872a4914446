/*
 * Maps MIDI keys to scale degrees and reads the .kbm text that fills such a map. parse takes the
 * numeric lines in a fixed order: five bounded integers, the reference frequency, the formal
 * octave's degree, then `size` entries. It stops at the first missing or bad line, with its line
 * number in error. degreeOf splits a key's distance from middle into whole map repeats and an
 * entry index.
 */
#include "synth/KeyboardMap.h"

#include "core/NumberParsing.h"
#include "synth/ScalaLines.h"

#include <cmath>

namespace morvantis
{

std::optional<long long> KeyboardMap::degreeOf (int key) const noexcept
{
    if (key < first || key > last)
        return std::nullopt;

    const auto offset = (long long) key - middle;
    // With no entries the mapping is linear: key 62 with middle 60 plays degree 2.
    if (size == 0)
        return offset;

    // C++ division truncates toward zero, so a key below middle gets a negative remainder, which
    // is moved into 0 to size-1 with one repeat fewer. With size 12 and middle 60, key 55 gives
    // offset -5, repeats 0 and index -5. That becomes index 7 with repeats -1, so the key plays
    // entries[7] minus octaveDegree.
    auto repeats = offset / size, index = offset % size;
    if (index < 0)
    {
        index += size;
        --repeats;
    }
    const auto entry = entries[(size_t) index];
    if (entry == unmapped)
        return std::nullopt;
    return repeats * octaveDegree + entry;
}

std::optional<KeyboardMap> KeyboardMap::parse (const juce::String& text, juce::String& error)
{
    ScalaLines lines (text);
    KeyboardMap map;

    // The lambda returns std::nullopt, which converts to the function's empty optional, so each
    // failure is a single return statement.
    const auto fail = [&] (int line, const juce::String& what)
    {
        error = "line " + juce::String (line) + ": " + what;
        return std::nullopt;
    };

    // Each header field has its name for messages, its bounds, and where in map its value goes, so
    // one loop reads all five in file order.
    struct Field { const char* name; int minimum, maximum; int* target; };
    const Field fields[] {
        { "the map size", 0, maxSize, &map.size },
        { "the first note to retune", 0, 127, &map.first },
        { "the last note to retune", 0, 127, &map.last },
        { "the middle note", 0, 127, &map.middle },
        { "the reference note", 0, 127, &map.reference },
    };
    int fieldLines[std::size (fields)] {};
    for (size_t f = 0; f < std::size (fields); ++f)
    {
        const auto& field = fields[f];
        const auto line = lines.next (true);
        if (! line)
            return fail (lines.lineAfterTheEnd(), juce::String (field.name) + " is missing");
        const auto token = ScalaLines::firstToken (*line);
        const auto value = ScalaLines::wholeNumber (token, field.minimum, field.maximum);
        if (! value)
            return fail (lines.lineNumber(), juce::String (field.name) + " \"" + ScalaLines::shown (token) + "\" is not a whole number from "
                                                 + juce::String (field.minimum) + " to " + juce::String (field.maximum));
        *field.target = *value;
        // The line is recorded because the first > last check can only run after both are read,
        // and its message should point at the first note's line.
        fieldLines[f] = lines.lineNumber();
    }
    if (map.first > map.last)
        return fail (fieldLines[1], "the first note to retune (" + juce::String (map.first) + ") is after the last ("
                                                 + juce::String (map.last) + ")");

    const auto frequencyLine = lines.next (true);
    if (! frequencyLine)
        return fail (lines.lineAfterTheEnd(), "the reference frequency is missing");
    const auto frequencyToken = ScalaLines::firstToken (*frequencyLine);
    const auto frequency = readFiniteNumber (frequencyToken);
    // The negated comparison rejects zero, negatives and NaN alike.
    if (! frequency || ! (*frequency > 0.0))
        return fail (lines.lineNumber(), "the reference frequency \"" + ScalaLines::shown (frequencyToken) + "\" is not a positive number of Hz");
    map.referenceHz = *frequency;

    const auto octaveLine = lines.next (true);
    if (! octaveLine)
        return fail (lines.lineAfterTheEnd(), "the formal octave's degree is missing");
    const auto octaveToken = ScalaLines::firstToken (*octaveLine);
    // The upper bound, 1 << 20, is 1048576; the same bound applies to each map entry below.
    const auto octave = ScalaLines::wholeNumber (octaveToken, 0, 1 << 20);
    if (! octave)
        return fail (lines.lineNumber(), "the formal octave's degree \"" + ScalaLines::shown (octaveToken) + "\" is not a whole number from 0");
    map.octaveDegree = *octave;

    for (int i = 0; i < map.size; ++i)
    {
        const auto line = lines.next (true);
        if (! line)
            return fail (lines.lineAfterTheEnd(), "the map has " + juce::String (map.size) + " entries but only " + juce::String (i) + " are given");
        const auto token = ScalaLines::firstToken (*line);
        // An "x" in either case marks a silent key and takes one entry slot like a degree does.
        if (token.equalsIgnoreCase ("x"))
        {
            map.entries.push_back (unmapped);
            continue;
        }
        const auto degree = ScalaLines::wholeNumber (token, 0, 1 << 20);
        if (! degree)
            return fail (lines.lineNumber(), "map entry \"" + ScalaLines::shown (token) + "\" is neither a scale degree nor x");
        // On success entries holds exactly size values; they are not checked against any scale
        // here.
        map.entries.push_back (*degree);
    }
    return map;
}

} // namespace morvantis
