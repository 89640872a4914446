#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace morvantis
{

/** Hands whole objects built elsewhere to the audio thread, without locks or allocation there.

    The sending side (one thread at a time: callers serialise it) builds an object and send()s
    it; the audio thread takes the newest with takeNewest() at the start of a block and uses it
    until a newer one comes. Objects it passes over or lets go travel back, and the sending side
    frees them on its next send() or collectGarbage(). A null pointer may be sent: it stands for
    "none" (the audio thread then gets nullptr).
*/
template <typename Object>
class AudioThreadHandoff
{
public:
    // Sending side.
    void send (std::unique_ptr<Object> object)
    {
        collectGarbage();
        if (waiting != nullptr)
            forget (waiting); // built but never handed over: replaced
        waiting = object.get();
        waitingIsSet = true;
        if (object != nullptr)
            owned.push_back (std::move (object));
        trySendWaiting();
    }

    /** Frees what the audio thread has let go and sends what waited for room. */
    void collectGarbage()
    {
        for (auto ready = fromAudio.getNumReady(); ready > 0; --ready)
        {
            const auto scope = fromAudio.read (1);
            forget (fromAudioSlots[(size_t) scope.startIndex1]);
        }
        trySendWaiting();
    }

    // Audio thread.
    /** The newest object sent (nullptr until one is, or for "none"). */
    Object* takeNewest() noexcept
    {
        // Objects passed over go back, as long as there is room to send them back (else the
        // current one is kept until there is).
        while (toAudio.getNumReady() > 0 && fromAudio.getFreeSpace() > 0)
        {
            const auto scope = toAudio.read (1);
            auto* next = toAudioSlots[(size_t) scope.startIndex1];
            if (current != nullptr)
            {
                const auto back = fromAudio.write (1);
                fromAudioSlots[(size_t) back.startIndex1] = current;
            }
            current = next;
        }
        return current;
    }

private:
    static constexpr int capacity = 8;

    void trySendWaiting()
    {
        if (! waitingIsSet)
            return;
        const auto scope = toAudio.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            return; // the audio thread has not taken the earlier ones: sent on a later call
        toAudioSlots[(size_t) scope.startIndex1] = waiting;
        waiting = nullptr;
        waitingIsSet = false;
    }

    void forget (Object* object)
    {
        owned.erase (std::remove_if (owned.begin(), owned.end(), [object] (const auto& o) { return o.get() == object; }), owned.end());
    }

    std::vector<std::unique_ptr<Object>> owned; // sending side
    Object* waiting = nullptr;
    bool waitingIsSet = false;

    juce::AbstractFifo toAudio { capacity }, fromAudio { 2 * capacity + 2 };
    std::array<Object*, capacity> toAudioSlots {};
    std::array<Object*, 2 * capacity + 2> fromAudioSlots {};
    Object* current = nullptr; // audio thread
};

} // namespace morvantis
