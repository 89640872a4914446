/*
 * Turns the text of a .scl file into a ScalaScale and gives the pitch of any degree of it. parse
 * reads lines through ScalaLines in a fixed order: the description, the note count, then one pitch
 * line per degree, whose first token pitchInCents turns into cents. Any failure sets error to
 * "line N: what is wrong" and returns nullopt. centsOf splits a degree into whole periods and a
 * step within the period, the last degree being the period.
 */
#include "synth/ScalaScale.h"

#include "core/NumberParsing.h"
#include "synth/ScalaLines.h"

#include <cmath>

namespace morvantis
{
namespace
{
/** A pitch line's first token in cents: "701.955" (cents, may be negative), "3/2" or "5"
    (a ratio of positive whole numbers). */
std::optional<double> pitchInCents (const juce::String& token, juce::String& why)
{
    if (token.isEmpty())
    {
        why = "the pitch is missing";
        return std::nullopt;
    }

    if (token.containsChar ('.'))
    {
        // The sign is stripped only for the character check; readFiniteNumber still gets the whole
        // token, sign included.
        const auto unsigned_ = token.startsWithChar ('-') || token.startsWithChar ('+') ? token.substring (1) : token;
        const auto value = unsigned_.containsOnly ("0123456789.") ? readFiniteNumber (token) : std::nullopt;
        if (! value)
        {
            why = "\"" + ScalaLines::shown (token) + "\" is not a pitch in cents";
            return std::nullopt;
        }
        return *value;
    }

    // With no '.', the token is read as a ratio. A lone number such as "5" gets denominator 1,
    // giving 1200 x log2 5, about 2786.3 cents.
    const auto numerator = token.upToFirstOccurrenceOf ("/", false, false);
    const auto denominator = token.containsChar ('/') ? token.fromFirstOccurrenceOf ("/", false, false) : juce::String ("1");
    const auto whole = [] (const juce::String& part) -> std::optional<double>
    {
        // A leading '-' passes here, so a negative part is reported below as negative rather than
        // as not a pitch. The limit of 18 digits keeps the value within a 64-bit integer.
        const auto digits = part.startsWithChar ('-') ? part.substring (1) : part;
        if (digits.isEmpty() || digits.length() > 18 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;
        return (double) part.getLargeIntValue();
    };
    const auto a = whole (numerator), b = whole (denominator);
    if (! a || ! b)
    {
        why = "\"" + ScalaLines::shown (token) + "\" is not a pitch (cents with a '.', or a ratio a/b)";
        return std::nullopt;
    }
    if (*a <= 0.0 || *b <= 0.0)
    {
        why = "the ratio " + ScalaLines::shown (token) + " has a zero or negative part";
        return std::nullopt;
    }
    // For example, 3/2 gives 1200 x log2 1.5, about 701.955 cents.
    return 1200.0 * std::log2 (*a / *b);
}
} // namespace

double ScalaScale::centsOf (long long degree) const noexcept
{
    const auto n = (long long) cents.size();
    // An empty scale's period is 1/1, so every degree is at 0 cents.
    if (n == 0)
        return 0.0;
    // Division truncates toward zero, so a negative remainder is lifted by n and one period taken
    // off. With 12 notes, degree -1 gives periods -1 and step 11, which is cents[10] minus one
    // period.
    auto periods = degree / n, step = degree % n;
    if (step < 0)
    {
        step += n;
        --periods;
    }
    // Step 0 is the implicit 1/1. Step s reads cents[s - 1], because degree 1 is stored first.
    return (double) periods * periodCents() + (step == 0 ? 0.0 : cents[(size_t) (step - 1)]);
}

std::optional<ScalaScale> ScalaScale::parse (const juce::String& text, juce::String& error)
{
    ScalaLines lines (text);
    ScalaScale scale;

    const auto description = lines.next();
    if (! description)
    {
        error = "line " + juce::String (lines.lineAfterTheEnd()) + ": the description line is missing";
        return std::nullopt;
    }
    scale.description = description->trim();

    // Blank lines are skipped from here on. The description line, read without skipBlank, may
    // itself be blank.
    const auto countLine = lines.next (true);
    if (! countLine)
    {
        error = "line " + juce::String (lines.lineAfterTheEnd()) + ": the number of notes is missing";
        return std::nullopt;
    }
    const auto countToken = ScalaLines::firstToken (*countLine);
    const auto count = ScalaLines::wholeNumber (countToken, 0, std::numeric_limits<int>::max());
    if (! count)
    {
        error = "line " + juce::String (lines.lineNumber()) + ": \"" + ScalaLines::shown (countToken) + "\" is not a number of notes";
        return std::nullopt;
    }
    if (*count > maxNotes)
    {
        error = "line " + juce::String (lines.lineNumber()) + ": " + juce::String (*count) + " notes, more than the "
                + juce::String (maxNotes) + " a scale may have";
        return std::nullopt;
    }

    for (int degree = 1; degree <= *count; ++degree)
    {
        const auto line = lines.next (true);
        if (! line)
        {
            error = "line " + juce::String (lines.lineAfterTheEnd()) + ": the scale says " + juce::String (*count)
                    + " notes but has only " + juce::String (degree - 1);
            return std::nullopt;
        }
        juce::String why;
        const auto pitch = pitchInCents (ScalaLines::firstToken (*line), why);
        if (! pitch)
        {
            error = "line " + juce::String (lines.lineNumber()) + ": " + why;
            return std::nullopt;
        }
        scale.cents.push_back (*pitch);
    }

    // Written as "not above 0" so that a zero, negative or NaN period all fail. The check applies
    // only when there are notes, because an empty scale is allowed.
    if (! scale.cents.empty() && ! (scale.periodCents() > 0.0))
    {
        error = "line " + juce::String (lines.lineNumber()) + ": the last degree (the period) must be above 1/1";
        return std::nullopt;
    }
    return scale;
}

} // namespace morvantis
