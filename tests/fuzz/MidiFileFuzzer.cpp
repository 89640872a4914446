// libFuzzer target: morvantis-render's MIDI file reading. Any bytes either read as a
// time-ordered list of events within the length limit, or are refused with a reason;
// never a crash, a hang or a huge allocation.

#include "render/RenderCommand.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MidiMessageSequence events;
    juce::String error;

    if (! morvantis::readMidiFileData (data, size, morvantis::defaultMaxLengthSeconds, events, error))
    {
        if (error.isEmpty() || events.getNumEvents() != 0)
            std::abort();
        return 0;
    }

    double previous = 0.0;
    for (const auto* event : events)
    {
        const auto time = event->message.getTimeStamp();
        if (! std::isfinite (time) || time < previous || time > morvantis::defaultMaxLengthSeconds)
            std::abort();
        previous = time;
    }
    return 0;
}
