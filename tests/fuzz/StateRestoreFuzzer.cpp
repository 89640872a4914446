// libFuzzer target: any block a host hands back must leave the instrument
// consistent (StateRestoreCheck.h says how); a broken rule aborts with its name.

#include "FuzzInstrument.h"
#include "StateRestoreCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto outcome = morvantis::fuzz::restoreAndCheck (morvantis::fuzz::instrument(), data, size);
    if (! outcome.brokenRule.empty())
    {
        std::fprintf (stderr, "state restore: %s\n", outcome.brokenRule.c_str());
        std::abort();
    }
    return 0;
}
