// libFuzzer target: morvantis-render's MIDI file reading. Any bytes either read as the
// file's events, or are refused with a reason; never a crash, a hang or a huge allocation.
// What the renderer relies on is checked against JUCE's own reading of the file: every
// event is there, each time is finite and within the length limit, and events come in
// time order, tracks merged by their ticks, same-tick events in track order.

#include "render/RenderCommand.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

namespace
{
[[noreturn]] void fail (const char* rule)
{
    std::fprintf (stderr, "midi file: %s\n", rule);
    std::abort();
}

/** The file's events as JUCE reads its tracks, merged by tick, ties kept in track order. */
std::vector<juce::MidiMessage> eventsByTick (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile file;
    file.readFrom (stream, false);

    std::vector<std::tuple<double, int, int, juce::MidiMessage>> events;
    for (int track = 0; track < file.getNumTracks(); ++track)
    {
        const auto& sequence = *file.getTrack (track);
        for (int i = 0; i < sequence.getNumEvents(); ++i)
            events.emplace_back (sequence.getEventPointer (i)->message.getTimeStamp(), track, i, sequence.getEventPointer (i)->message);
    }
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b)
    {
        return std::tie (std::get<0> (a), std::get<1> (a), std::get<2> (a)) < std::tie (std::get<0> (b), std::get<1> (b), std::get<2> (b));
    });

    std::vector<juce::MidiMessage> messages;
    for (auto& event : events)
        messages.push_back (std::get<3> (event));
    return messages;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MidiMessageSequence events;
    juce::String error;

    if (! morvantis::readMidiFileData (data, size, morvantis::defaultMaxLengthSeconds, events, error))
    {
        if (error.isEmpty() || events.getNumEvents() != 0)
            fail ("a refusal without a reason, or with events");
        return 0;
    }

    const auto expected = eventsByTick (data, size);
    if ((size_t) events.getNumEvents() != expected.size())
        fail ("events were lost or added");

    double previous = 0.0;
    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const auto& message = events.getEventPointer (i)->message;
        const auto time = message.getTimeStamp();
        if (! std::isfinite (time) || time < previous || time > morvantis::defaultMaxLengthSeconds)
            fail ("an event time out of order or beyond the limit");
        previous = time;

        const auto& reference = expected[(size_t) i];
        if (message.getRawDataSize() != reference.getRawDataSize()
            || std::memcmp (message.getRawData(), reference.getRawData(), (size_t) message.getRawDataSize()) != 0)
            fail ("events out of their tick order, or same-tick events out of track order");
    }
    return 0;
}
