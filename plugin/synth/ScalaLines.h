#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace morvantis
{

/** The lines of a Scala file (.scl or .kbm) that are not comments, with their line numbers
    for messages. A comment line starts with '!'; lines end with LF or CRLF. */
class ScalaLines
{
public:
    explicit ScalaLines (const juce::String& text)
    {
        lines.addTokens (text, "\n", {});
        for (auto& line : lines)
            if (line.endsWithChar ('\r'))
                line = line.dropLastCharacters (1);
        // A file ending in a line break has no line after it.
        if (text.endsWithChar ('\n') && ! lines.isEmpty())
            lines.remove (lines.size() - 1);
    }

    /** The next line that is not a comment (with `skipBlank`, nor only spaces), or nullopt at the end. */
    std::optional<juce::String> next (bool skipBlank = false)
    {
        while (index < lines.size())
        {
            const auto& line = lines[index++];
            if (line.startsWithChar ('!') || (skipBlank && line.trim().isEmpty()))
                continue;
            return line;
        }
        return std::nullopt;
    }

    /** The number of the line next() returned last, from 1; past the end, the line after the last. */
    int lineNumber() const noexcept { return index > 0 ? index : 1; }
    int lineAfterTheEnd() const noexcept { return lines.size() + 1; }

    /** A line's first token: leading spaces and tabs skipped, up to the next space or tab. */
    static juce::String firstToken (const juce::String& line)
    {
        return line.trimStart().upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
    }

    /** A token as a message quotes it: control characters dropped, at most 30 characters. */
    static juce::String shown (const juce::String& token)
    {
        juce::String clean;
        for (const auto c : token)
            if (c >= 0x20 && c != 0x7f)
                clean += c;
        return clean.substring (0, 30);
    }

    /** A whole number written as plain digits with an optional sign, within [minimum, maximum]. */
    static std::optional<int> wholeNumber (const juce::String& token, int minimum, int maximum)
    {
        const auto digits = token.startsWithChar ('-') || token.startsWithChar ('+') ? token.substring (1) : token;
        if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
            return std::nullopt;
        const auto value = token.getIntValue();
        if (value < minimum || value > maximum)
            return std::nullopt;
        return value;
    }

private:
    juce::StringArray lines;
    int index = 0;
};

} // namespace morvantis
