#pragma once

#include "core/AudioThreadHandoff.h"
#include "core/MidiMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace morvantis
{

/** Hardware controllers moving parameters: the instance's MidiMap, learning, and the way a
    mapped control change reaches the sound and the host.

    On the audio thread a mapped controller sets its parameter's raw value at its own sample
    (the engine splits its render at every MIDI event), through a lookup table handed over
    lock-free; nothing there allocates or locks. The parameter is then set, and the host told,
    on the message thread (JUCE's setValueNotifyingHost takes a lock), from flags the audio
    thread raises; the editor's timer, or this object's own, runs that.

    The map itself is changed on the message thread or a host's state thread, under a lock the
    audio thread never takes.
*/
class MidiLearn : private juce::Timer
{
public:
    explicit MidiLearn (juce::AudioProcessorValueTreeState& state);
    ~MidiLearn() override;

    // Any thread but the audio thread.
    MidiMap getMap() const;
    bool hasBeenSet() const;            // learned, loaded, started from the default file, or cleared
    void setMap (const MidiMap& map);   // and marks it set
    void forget (const juce::String& parameterId);
    void setRange (const juce::String& parameterId, float min, float max);
    void setChannel (const juce::String& parameterId, int channel);
    void clear();

    /** The next learnable controller message binds this parameter (on its channel). */
    void startLearning (const juce::String& parameterId);
    void cancelLearning();
    juce::String getLearningParameter() const;

    /** Changes whenever the map or the learning state does: the editor redraws marks then. */
    int getRevision() const noexcept { return revision.load(); }

    /** What the last binding moved ("CC 74 moved from Cutoff to Resonance."), once; empty after. */
    juce::String takeMessage();

    bool saveAsDefault (juce::String& error) const;
    bool loadDefault (juce::String& error);

    juce::StringArray getParameterIds() const;
    juce::String nameOf (const juce::String& parameterId) const;
    juce::RangedAudioParameter* getParameter (const juce::String& parameterId) const { return state.getParameter (parameterId); }

    /** Message thread: binds what was learned, tells the host of controller moves, frees
        tables the audio thread has let go. Called by a timer; tests may call it directly. */
    void handleAudioThreadNews();

    // Audio thread.
    /** Takes the newest lookup table (call once per block, before any controller). */
    void beginBlock() noexcept;

    /** A control change at the current sample: true if it moved a mapped parameter. */
    bool controllerMoved (int channel, int cc, int value) noexcept;

private:
    static constexpr int slots = 17 * 128; // channel 0 (any) and 1-16, by controller
    struct Table
    {
        std::array<std::int16_t, slots> parameter;
        std::array<float, slots> min, max;
    };

    void timerCallback() override { handleAudioThreadNews(); }

    /** Builds the table for the current map and hands it to the audio thread (lock held). */
    void publish();

    juce::AudioProcessorValueTreeState& state;
    std::vector<juce::RangedAudioParameter*> parameters; // host order
    std::vector<std::atomic<float>*> rawValues;

    mutable juce::CriticalSection lock; // never taken on the audio thread
    MidiMap map;
    bool set = false;
    juce::String learningParameter, message;
    AudioThreadHandoff<Table> tables; // sent under the lock
    Table* current = nullptr; // audio thread

    // Audio thread to message thread.
    std::atomic<int> revision { 0 };
    std::atomic<int> learning { -1 };   // parameter index waiting for a controller
    std::atomic<int> learned { -1 };    // channel << 8 | controller heard while learning
    std::unique_ptr<std::atomic<float>[]> latestValue; // normalised, by parameter index
    std::unique_ptr<std::atomic<bool>[]> moved;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};

} // namespace morvantis
