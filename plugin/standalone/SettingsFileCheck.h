#pragma once

#include <juce_core/juce_core.h>

namespace morvantis
{

/** Whether the Standalone app's settings file may be handed to JUCE, which reads it, and
    the XML some of its values hold (the audio device setup), with its own XML reader.
    Returns why not, or an empty string when it may (or when there is no file yet).

    A damaged or hostile file must not reach that reader unchecked: the app moves such a
    file aside and starts with fresh settings. Message thread, before the settings load.
*/
juce::String checkSettingsFile (const juce::File& file);

/** Moves a file that checkSettingsFile() refuses aside, to "<name>.damaged" (replacing an
    older one), and says so on stderr; true if the file is now safe to load or absent. */
bool setAsideDamagedSettingsFile (const juce::File& file);

} // namespace morvantis
