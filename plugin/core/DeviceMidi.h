#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace morvantis
{

/** MIDI that an audio device delivers with its audio, stamped with the frame it belongs to
    (the Standalone app's JACK client: its MIDI port is read in the same cycle as its audio is
    written). The device fills it for the block it is about to render; the processor, called
    from within that render on the same thread, merges the events at their frames.

    Audio thread only, and both sides on the same thread: no locks and no allocation (the
    space is reserved at construction). A block with more MIDI than fits keeps what fits and
    counts the rest as dropped.
*/
class DeviceMidi
{
public:
    static constexpr int capacityBytes = 32768;

    DeviceMidi();

    /** Device side: forgets the last block's events before a new block's are added. */
    void beginBlock() noexcept;

    /** Device side: one event, at its frame in the device block. */
    void add (const juce::uint8* data, int numBytes, int frame) noexcept;

    /** Processor side: the events of the next numSamples frames of the device block (a device
        block may be rendered in several pieces), merged into `destination` at their frames
        within the piece. `destination` has room for `destinationBytes` (MidiBuffer::ensureSize):
        the events that would not fit are dropped rather than allocated for. */
    void takeInto (juce::MidiBuffer& destination, int destinationBytes, int numSamples) noexcept;

    /** The bytes a MidiBuffer takes for one event of numBytes. */
    static constexpr int bytesFor (int numBytes) noexcept { return (int) (sizeof (juce::int32) + sizeof (juce::uint16)) + numBytes; }

    /** Processor side: passes over the next numSamples frames, their events counted as dropped. */
    void skip (int numSamples) noexcept;

    /** True if the current device block still has events to hand over. */
    bool hasPendingEvents() const noexcept { return events.getNumEvents() > 0 && events.getLastEventTime() >= consumed; }

    /** Events dropped for want of room since construction (any thread). */
    int getNumDropped() const noexcept { return dropped.load(); }

private:
    juce::MidiBuffer events;
    int consumed = 0; // frames of the device block already handed to the processor
    std::atomic<int> dropped { 0 };
};

} // namespace morvantis
