/*
 * Decides whether user text can name a preset or a category, and cleans text for display. Both
 * functions share isControl's test.
 */
#include "presets/PresetNames.h"

namespace morvantis::presetNames
{
namespace
{
bool isControl (juce::juce_wchar c) noexcept
{
    // C0 controls, DEL, and the C1 range U+0080 to U+009F.
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}
} // namespace

juce::String check (const juce::String& text, const juce::String& what)
{
    if (text.trim().isEmpty())
        return "The " + what + " is empty.";
    if (text.length() > maxLength)
        return "The " + what + " is longer than " + juce::String (maxLength) + " characters.";
    for (auto c : text)
        if (isControl (c))
            return "The " + what + " holds a control character.";
    if (text.containsAnyOf ("/\\"))
        return "The " + what + " may not hold / or \\.";
    if (text.contains (".."))
        return "The " + what + " may not hold \"..\".";
    if (text.startsWithChar ('.'))
        return "The " + what + " may not start with a dot.";
    // Only reached for text that has content. It refuses "Pad ", so a file or folder name never
    // starts or ends with a space.
    if (text != text.trim())
        return "The " + what + " may not start or end with a space.";
    return {};
}

juce::String forDisplay (const juce::String& text, int maxCharacters)
{
    juce::String shown;
    for (auto c : text)
        if (! isControl (c))
            shown += juce::String::charToString (c);
    // Text is trimmed before the cut and again after it. If a long name's 64th character is a
    // space, the result ends at 63 characters.
    return shown.trim().substring (0, maxCharacters).trimEnd(); // a cut may end on a space
}
} // namespace morvantis::presetNames
