#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace morvantis
{

/** The morvantis-render command line: renders MIDI through the instrument
    offline, exactly as a host drives it, into a WAV file.

    Returns the process exit status: 0 on success, 2 on bad input (one message
    on err, and no output file left behind).
*/
int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err,
                      bool showProgress = false);

} // namespace morvantis
