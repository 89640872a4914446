#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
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

/** Longest piece the command renders unless told otherwise (--max-length), in seconds. */
inline constexpr double defaultMaxLengthSeconds = 3600.0;

/** Largest MIDI file the command reads, in bytes: far beyond any real piece, and a
    bound on the memory a damaged or hostile file can make it use. */
inline constexpr size_t maxMidiFileBytes = 4 * 1024 * 1024;

/** Reads a Standard MIDI File (type 0 or 1) from memory into one time-ordered list of
    its events, with times in seconds through the file's tempo map.

    Returns false, with a one-line reason in `error`, for anything that is not such a
    file, and for a file whose events run past maxLengthSeconds. Its cost grows only as
    n log n with the number of events, whatever the file holds.
*/
bool readMidiFileData (const void* data, size_t size, double maxLengthSeconds,
                       juce::MidiMessageSequence& events, juce::String& error);

} // namespace morvantis
