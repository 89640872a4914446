#include "core/ValueText.h"

#include <cmath>

namespace morvantis
{
namespace
{
/** A read-only view of one of the static tables below. */
template <typename Item>
struct Table
{
    template <size_t size>
    constexpr Table (const Item (&items)[size]) noexcept : first (items), last (items + size) {}

    const Item* begin() const noexcept { return first; }
    const Item* end() const noexcept { return last; }
    const Item& front() const noexcept { return *first; }

    const Item* first;
    const Item* last;
};

/** From this magnitude up (in the label's unit) a value shows between minDecimals and
    maxDecimals decimals: as many as it needs, trailing zeros dropped down to the minimum. */
struct Precision
{
    double from;
    int minDecimals, maxDecimals;
};

/** A unit word typed text may end with, and what it multiplies the number by. */
struct Suffix
{
    const char* text;
    double factor;
};

struct UnitRules
{
    Table<Precision> precision;
    Table<Suffix> suffixes;
};

/** How each unit reads and is typed. Times and the cutoff are continuous, so they are
    rounded to what matters: a millisecond below a second, ten up to ten seconds and a
    hundred beyond, a tenth of a hertz at the bottom of the audible range and a whole hertz
    from 100 Hz up. The stepped parameters keep every step their range allows, so no two
    settings ever read alike. */
UnitRules rulesFor (ValueText::Unit unit)
{
    static constexpr Precision secondsPrecision[] { { 0.0, 3, 3 }, { 1.0, 2, 2 }, { 10.0, 1, 1 } };
    static constexpr Precision hertzPrecision[] { { 0.0, 1, 1 }, { 100.0, 0, 0 } };
    static constexpr Precision decibelsPrecision[] { { 0.0, 1, 2 } };
    static constexpr Precision centsPrecision[] { { 0.0, 0, 2 } };
    static constexpr Precision amountPrecision[] { { 0.0, 2, 3 } };

    static constexpr Suffix secondsWords[] { { "s", 1.0 }, { "sec", 1.0 }, { "secs", 1.0 }, { "second", 1.0 }, { "seconds", 1.0 },
                                             { "ms", 1.0e-3 }, { "msec", 1.0e-3 }, { "millisecond", 1.0e-3 }, { "milliseconds", 1.0e-3 } };
    static constexpr Suffix hertzWords[] { { "hz", 1.0 }, { "k", 1.0e3 }, { "khz", 1.0e3 } };
    static constexpr Suffix decibelsWords[] { { "db", 1.0 } };
    static constexpr Suffix centsWords[] { { "ct", 1.0 }, { "c", 1.0 }, { "cent", 1.0 }, { "cents", 1.0 } };
    static constexpr Suffix amountWords[] { { "%", 0.01 } };

    switch (unit)
    {
        case ValueText::Unit::seconds:  return { secondsPrecision, secondsWords };
        case ValueText::Unit::hertz:    return { hertzPrecision, hertzWords };
        case ValueText::Unit::decibels: return { decibelsPrecision, decibelsWords };
        case ValueText::Unit::cents:    return { centsPrecision, centsWords };
        case ValueText::Unit::amount:   break;
    }
    return { amountPrecision, amountWords };
}

const Precision& precisionAt (Table<Precision> bands, double magnitude)
{
    // The tolerance keeps a band's own threshold, read back from text as a float a hair
    // below it, in that band.
    const auto* chosen = &bands.front();
    for (const auto& band : bands)
        if (magnitude >= band.from * (1.0 - 1.0e-6))
            chosen = &band;
    return *chosen;
}

double powerOfTen (int exponent)
{
    double result = 1.0;
    for (int i = 0; i < exponent; ++i)
        result *= 10.0;
    return result;
}

/** Prints by integer arithmetic: no float noise, no locale, no "-0". */
juce::String printFixed (double value, const Precision& precision, bool showPlusSign)
{
    const auto scale = powerOfTen (precision.maxDecimals);
    auto units = (long long) std::llround (std::abs (value) * scale);
    const auto negative = value < 0.0 && units != 0;

    auto decimals = precision.maxDecimals;
    while (decimals > precision.minDecimals && units % 10 == 0)
    {
        units /= 10;
        --decimals;
    }

    const auto divisor = (long long) powerOfTen (decimals);
    juce::String text (negative ? "-" : (showPlusSign && units != 0 ? "+" : ""));
    text << juce::String (units / divisor);
    if (decimals > 0)
        text << "." << juce::String (units % divisor).paddedLeft ('0', decimals);
    return text;
}

double roundTo (double value, int decimals)
{
    const auto scale = powerOfTen (decimals);
    return (double) std::llround (value * scale) / scale;
}

bool isBlank (juce::juce_wchar c) { return c == ' ' || c == '\t' || c == 0xa0; }
} // namespace

ValueText ValueText::forLabel (const juce::String& label, bool signedRange)
{
    const auto unitName = label.trim();
    const auto unit = unitName == "s"       ? Unit::seconds
                    : unitName == "Hz"      ? Unit::hertz
                    : unitName == "dB"      ? Unit::decibels
                    : unitName == "cents"   ? Unit::cents
                                            : Unit::amount;
    return { unit, signedRange };
}

juce::String ValueText::toText (float value) const
{
    if (! std::isfinite (value))
        return "0";

    const auto bands = rulesFor (unit).precision;
    // Rounding can carry a value over a band's threshold (0.9996 s to 1.000): the
    // rounded value then takes the coarser band's precision, so text read back and
    // printed again comes out the same.
    const auto& first = precisionAt (bands, std::abs ((double) value));
    const auto rounded = roundTo ((double) value, first.maxDecimals);
    return printFixed (rounded, precisionAt (bands, std::abs (rounded)), showsPlusSign);
}

std::optional<double> ValueText::readNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-' || *p == 0x2212)
    {
        negative = *p != '+';
        ++p;
    }

    double whole = 0.0, fraction = 0.0, fractionScale = 1.0;
    int digits = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p, ++digits)
        whole = whole * 10.0 + (double) (*p - '0');

    if (*p == '.' || *p == ',')
        for (++p; juce::CharacterFunctions::isDigit (*p); ++p, ++digits)
            fraction += (double) (*p - '0') * (fractionScale *= 0.1);

    while (isBlank (*p))
        ++p;

    if (digits == 0 || ! p.isEmpty() || ! std::isfinite (whole))
        return std::nullopt;

    const auto number = whole + fraction;
    return negative ? -number : number;
}

std::optional<float> ValueText::fromText (const juce::String& text) const
{
    // Split the number from the unit at the first character that cannot be part of a number.
    const auto trimmed = text.trim();
    auto numberLength = 0;
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p, ++numberLength)
    {
        const auto c = *p;
        if (! (juce::CharacterFunctions::isDigit (c) || c == '.' || c == ',' || c == '+' || c == '-' || c == 0x2212 || isBlank (c)))
            break;
    }

    const auto number = readNumber (trimmed.substring (0, numberLength));
    if (! number)
        return std::nullopt;

    const auto unitText = trimmed.substring (numberLength).trim().toLowerCase();
    auto factor = 1.0;
    if (unitText.isNotEmpty())
    {
        const auto suffixes = rulesFor (unit).suffixes;
        const auto* match = std::find_if (suffixes.begin(), suffixes.end(),
                                          [&unitText] (const Suffix& suffix) { return unitText == suffix.text; });
        if (match == suffixes.end())
            return std::nullopt;
        factor = match->factor;
    }

    const auto value = *number * factor;
    if (! std::isfinite (value) || std::abs (value) > 1.0e30)
        return std::nullopt;
    return (float) value;
}

} // namespace morvantis
