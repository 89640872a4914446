#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace morvantis
{

/** How a float parameter's value reads as text and how typed text reads back.

    The text is the bare number in the unit of the parameter's label ("0.035" for
    seconds, "12500" for hertz), rounded to what a listener can tell apart, with no
    unit: hosts print the label beside it, and so does the editor's value box, so the
    unit appears exactly once. Typed text may carry the unit or a scaled one ("800 ms",
    "12.5k", "-6 dB", "+17 ct", "62%"); anything else is unreadable and gives nothing.
    The text never depends on the locale: the decimal point is always '.'.
*/
class ValueText
{
public:
    enum class Unit { amount, seconds, hertz, decibels, cents };

    /** Reads the unit from a parameter label (" s", " Hz", " dB", " cents"; anything else
        is a plain amount). A signed range shows "+" before positive values. */
    static ValueText forLabel (const juce::String& label, bool signedRange);

    ValueText (Unit unitToUse, bool showPlusSign) noexcept : unit (unitToUse), showsPlusSign (showPlusSign) {}

    juce::String toText (float value) const;

    /** The value typed text stands for, in the label's unit and not yet clamped to any
        range, or nothing if the text is not a number in a unit this parameter knows. */
    std::optional<float> fromText (const juce::String& text) const;

    /** A plain number with an optional sign and one decimal point (',' is read as one),
        surrounded by blanks at most; nothing else. */
    static std::optional<double> readNumber (const juce::String& text);

private:
    Unit unit;
    bool showsPlusSign;
};

} // namespace morvantis
