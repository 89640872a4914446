// libFuzzer target: any bytes as a preset file (.mvpreset) must leave the instrument
// consistent (PresetFileCheck.h says how); a broken rule aborts with its name.

#include "FuzzInstrument.h"
#include "PresetFileCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto outcome = morvantis::fuzz::loadAndCheck (morvantis::fuzz::instrument(), data, size);
    if (! outcome.brokenRule.empty())
    {
        std::fprintf (stderr, "preset file: %s\n", outcome.brokenRule.c_str());
        std::abort();
    }
    return 0;
}
