#pragma once

// What morvantis-render's MIDI file reading must give for any bytes, checked against JUCE's own
// reading of the file: either a refusal with a reason and no events, or every event, each time
// finite and within the length limit, in time order, tracks merged by their ticks, same-tick
// events in track order. The MIDI file fuzzer and the test replaying its seeds both use it.

#include "render/RenderCommand.h"

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace morvantis::fuzz
{

/** The file's events as JUCE reads its tracks, merged by tick, ties kept in track order. */
inline std::vector<juce::MidiMessage> eventsByTick (const uint8_t* data, size_t size)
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

/** Reads the bytes as morvantis-render does; the first rule broken, or empty. */
inline std::string checkMidiFileReading (const uint8_t* data, size_t size)
{
    juce::MidiMessageSequence events;
    juce::String error;

    if (! readMidiFileData (data, size, defaultMaxLengthSeconds, events, error))
        return error.isEmpty() || events.getNumEvents() != 0 ? "a refusal without a reason, or with events" : "";

    const auto expected = eventsByTick (data, size);
    if ((size_t) events.getNumEvents() != expected.size())
        return "events were lost or added";

    double previous = 0.0;
    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const auto& message = events.getEventPointer (i)->message;
        const auto time = message.getTimeStamp();
        if (! std::isfinite (time) || time < previous || time > defaultMaxLengthSeconds)
            return "an event time out of order or beyond the limit";
        previous = time;

        const auto& reference = expected[(size_t) i];
        if (message.getRawDataSize() != reference.getRawDataSize()
            || std::memcmp (message.getRawData(), reference.getRawData(), (size_t) message.getRawDataSize()) != 0)
            return "events out of their tick order, or same-tick events out of track order";
    }
    return {};
}

} // namespace morvantis::fuzz
