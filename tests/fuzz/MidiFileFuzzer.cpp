// libFuzzer target: morvantis-render's MIDI file reading. Any bytes either read as the
// file's events, or are refused with a reason; never a crash, a hang or a huge allocation.
// MidiFileCheck.h says what is checked; a broken rule aborts with its name.

#include "MidiFileCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto broken = morvantis::fuzz::checkMidiFileReading (data, size);
    if (! broken.empty())
    {
        std::fprintf (stderr, "midi file: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
