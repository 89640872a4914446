#pragma once

#include <juce_core/juce_core.h>

namespace morvantis::presetNames
{
/** Longest name or category a user preset may have, in characters. */
inline constexpr int maxLength = 64;

/** Why `text` cannot name a preset or a category (`what`: "name" or "category"), as a sentence
    for the user; empty when it can. Refused: nothing at all (or only spaces), more than
    maxLength characters, control characters, '/' or '\', "..", and a leading '.' (a hidden
    file). What passes is safe as one file or folder name inside the presets folder. */
juce::String check (const juce::String& text, const juce::String& what);

/** Text from a file or a state block made fit to show as a name: control characters removed,
    spaces trimmed, cut at maxCharacters. */
juce::String forDisplay (const juce::String& text, int maxCharacters = maxLength);
} // namespace morvantis::presetNames
