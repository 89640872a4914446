#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace morvantis
{

/** A Scala scale (.scl): its description and the pitches of degrees 1 to N in cents above
    degree 0 (the implicit 1/1). The last degree is the period, which need not be an octave.
    A scale of no notes has one pitch, and its period is 1/1. Plain data; any thread. */
struct ScalaScale
{
    static constexpr int maxNotes = 1024;

    juce::String description;
    std::vector<double> cents; // degree 1 first

    int size() const noexcept { return (int) cents.size(); }
    double periodCents() const noexcept { return cents.empty() ? 0.0 : cents.back(); }

    /** Any degree's pitch in cents above degree 0: degrees past the last repeat by the period,
        and negative ones go down by it. */
    double centsOf (long long degree) const noexcept;

    /** The scale a .scl text holds, or nullopt with "line N: what is wrong". */
    static std::optional<ScalaScale> parse (const juce::String& text, juce::String& error);
};

} // namespace morvantis
