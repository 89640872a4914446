#pragma once

#include <juce_core/juce_core.h>

namespace morvantis
{

/** The editor's preferences for this user, in editor.xml in the user's settings folder
    (userFiles::configFolder()): shared by every instance, remembered between sessions.

        <MorvantisEditor formatVersion="1" reduceMotion="1"/>

    Message thread. A file that cannot be read leaves every preference at its default, and says
    why on stderr; it is replaced on the next save.
*/
struct EditorPreferences
{
    static constexpr int formatVersion = 1;

    bool reduceMotion = false;

    static juce::File file();
    static EditorPreferences load();

    /** Writes the file atomically; false, with the reason, if it could not be written. */
    bool save (juce::String& error) const;
};

} // namespace morvantis
