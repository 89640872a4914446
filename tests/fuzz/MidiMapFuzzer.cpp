// libFuzzer target: any bytes as a MIDI map file (midi-map.xml) must leave the instrument
// consistent (MidiMapCheck.h says how); a broken rule aborts with its name.

#include "FuzzInstrument.h"
#include "MidiMapCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto outcome = morvantis::fuzz::readAndCheck (morvantis::fuzz::instrument(), data, size);
    if (! outcome.brokenRule.empty())
    {
        std::fprintf (stderr, "MIDI map: %s\n", outcome.brokenRule.c_str());
        std::abort();
    }
    return 0;
}
