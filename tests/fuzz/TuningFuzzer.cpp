// libFuzzer target: any bytes as a Scala scale and keyboard map (split at the first zero byte)
// must leave the instrument consistent (TuningCheck.h says how); a broken rule aborts with its name.

#include "FuzzInstrument.h"
#include "TuningCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& processor = [] () -> morvantis::MorvantisSynthAudioProcessor&
    {
        auto& prepared = morvantis::fuzz::instrument();
        prepared.prepareToPlay (48000.0, 256);
        return prepared;
    }();
    const auto outcome = morvantis::fuzz::readTuningAndCheck (processor, data, size);
    if (! outcome.brokenRule.empty())
    {
        std::fprintf (stderr, "tuning: %s\n", outcome.brokenRule.c_str());
        std::abort();
    }
    return 0;
}
