/*
 * Holds one device block's MIDI in space reserved once and hands it to the processor in pieces.
 * `consumed` counts the frames already handed over; takeInto and skip move it forward, and
 * takeInto shifts event times so they are relative to the start of the piece. Events that find no
 * room, and events passed over by skip, raise an atomic drop counter.
 */
#include "core/DeviceMidi.h"

namespace morvantis
{
namespace
{
bool fits (const juce::MidiBuffer& buffer, int numBytes, int capacity) noexcept
{
    // For example, a 3-byte note-on takes bytesFor(3) = 4 + 2 + 3 = 9 bytes, so an empty
    // 32768-byte buffer holds 3640 of them.
    return buffer.data.size() + DeviceMidi::bytesFor (numBytes) <= capacity;
}
} // namespace

DeviceMidi::DeviceMidi()
{
    events.ensureSize ((size_t) capacityBytes);
}

void DeviceMidi::beginBlock() noexcept
{
    events.clear();
    consumed = 0;
}

void DeviceMidi::add (const juce::uint8* data, int numBytes, int frame) noexcept
{
    // An empty event, a negative frame or a full buffer counts as one dropped event.
    if (numBytes <= 0 || frame < 0 || ! fits (events, numBytes, capacityBytes))
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }
    events.addEvent (data, numBytes, frame);
}

void DeviceMidi::takeInto (juce::MidiBuffer& destination, int destinationBytes, int numSamples) noexcept
{
    // For example, a 512-frame block rendered as two pieces of 256: the second call covers frames
    // 256 to 511, and an event at frame 300 lands at 44.
    const auto start = consumed, end = consumed + numSamples;
    consumed = end;

    for (auto it = events.findNextSamplePosition (start); it != events.cend(); ++it)
    {
        const auto event = *it;
        if (event.samplePosition >= end)
            break;
        if (! fits (destination, event.numBytes, destinationBytes))
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            // continue rather than break, so later, smaller events can still fit.
            continue;
        }
        destination.addEvent (event.data, event.numBytes, event.samplePosition - start);
    }
}

void DeviceMidi::skip (int numSamples) noexcept
{
    const auto start = consumed, end = consumed + numSamples;
    consumed = end;
    // Each event within the skipped frames counts as dropped.
    for (auto it = events.findNextSamplePosition (start); it != events.cend() && (*it).samplePosition < end; ++it)
        dropped.fetch_add (1, std::memory_order_relaxed);
}

} // namespace morvantis
