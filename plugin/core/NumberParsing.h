#pragma once

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace morvantis
{

/** A number read from text that came from outside (a file, a state): the whole text must be
    one decimal number ("440", "-5.5", ".25", "1e-05"; a leading '+' allowed), finite, and
    read the same in every locale. JUCE's own getDoubleValue() overflows an int on long
    exponents, so outside text never goes through it. */
inline std::optional<double> readFiniteNumber (const juce::String& text)
{
    auto utf8 = text.toStdString();
    if (! utf8.empty() && utf8.front() == '+')
    {
        utf8.erase (0, 1);
        if (! utf8.empty() && utf8.front() == '-')
            return std::nullopt;
    }

    double value = 0.0;
    const auto end = utf8.data() + utf8.size();
    const auto result = std::from_chars (utf8.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

} // namespace morvantis
