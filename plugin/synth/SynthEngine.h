#pragma once

#include "synth/SynthVoice.h"
#include "synth/TuningTable.h"

#include <array>
#include <memory>

namespace morvantis
{

/** Sixteen voices driven sample-accurately by each block's MIDI.

    Keeps the per-channel pitch wheel and sustain pedal, takes the first free
    voice for a note or steals the oldest one. Audio thread only, except
    construction, prepare() and reset(), which run while nothing renders.
*/
class SynthEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr int numChannels = 16;

    /** A taken voice's old note fades out in one of these while the new note starts on its
        own sample, instead of stopping dead (a click): 5 ms. One per voice, so every voice
        can be taken at once; a note taken again within the 5 ms fades in the slot nearest
        its end. */
    static constexpr int numFadeSlots = numVoices;
    static constexpr double stealFadeSeconds = 0.005;

    static_assert (2 * (numVoices + numFadeSlots) <= FilterLanes::maxChannels,
                   "every voice and fading copy, in stereo, filters in one go");

    explicit SynthEngine (const ParameterReferences& parameters);

    /** @param numOutputChannels narrowed to 1..2. Called again with what it already has, it
        changes nothing; at a new rate the notes sounding fade out over 5 ms. */
    void prepare (double sampleRate, int maximumBlockSize, int numOutputChannels);

    /** Called (audio thread, no allocation or locks) for every control change the engine does
        not act on itself, at its own sample: the render has been split there, so what it changes
        is heard from that sample on. */
    /** The tuning new notes start in (audio thread); null for twelve-tone equal temperament at
        A4 = 440 Hz. Notes sounding keep their pitch. The table must outlive its use here. */
    void setTuning (const TuningTable* table) noexcept { tuning = table; }

    using ControllerHandler = void (*) (void* context, int channel, int controller, int value) noexcept;
    void setControllerHandler (ControllerHandler handler, void* context) noexcept
    {
        controllerHandler = handler;
        controllerContext = context;
    }

    /** Silences every voice at once and forgets wheels, pedals and the note order. */
    void reset() noexcept;

    /** Adds the voices into the whole buffer, applying each MIDI event at its own sample.
        Returns whether any voice sounded. */
    bool render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;

    /** Renders the voices sounding over numSamples from startSample: each voice's parameters
        read once, then stretch by stretch their noise side by side, each voice's sources, and
        all their filters side by side into the buffer. Returns whether any voice sounded. */
    bool renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** Stops every voice (and fading copy) whose state is no longer a finite number; returns how many. */
    int silenceVoicesWithNonFiniteState() noexcept;

    /** True for a whole channel or system message of up to three bytes. Anything else is
        skipped: a truncated message (a two-byte note-on, say) would be read past its end,
        a stray data byte has no status, and sysex means nothing here. */
    static bool isCompleteShortMessage (const juce::uint8* data, int numBytes) noexcept;
    void handleMidiMessage (const juce::MidiMessage& message) noexcept;
    SynthVoice* findVoiceToStart() noexcept;

    SynthVoice& getVoice (int index) noexcept { return *voices[(size_t) index]; }
    const SynthVoice& getVoice (int index) const noexcept { return *voices[(size_t) index]; }
    int getNumActiveVoices() const noexcept;
    int getNumFadingVoices() const noexcept;
    int getPitchWheelPosition (int channel) const noexcept { return pitchWheelPositions[slotFor (channel)]; }
    bool isSustainPedalDown (int channel) const noexcept { return sustainPedalDown[slotFor (channel)]; }
    uint64_t getNoteCounter() const noexcept { return noteCounter; }

private:
    static size_t slotFor (int channel) noexcept { return (size_t) (std::clamp (channel, 1, numChannels) - 1); }

    template <typename Action>
    void forActiveVoicesOnChannel (int channel, Action&& action) noexcept
    {
        for (auto& voice : voices)
            if (voice->active && voice->currentChannel == channel)
                action (*voice);
    }

    /** Takes the noise steps of every voice that hears noise in the next stretch, laneCount side by side. */
    void takeNoiseSteps (SynthVoice* const* sounding, int count, int numSamples) noexcept;

    /** Hands the old note of a voice about to be taken to a fade slot. */
    void fadeOutOldNote (const SynthVoice& voice) noexcept;

    std::array<std::unique_ptr<SynthVoice>, numVoices> voices;
    std::array<std::unique_ptr<SynthVoice>, numFadeSlots> fadingVoices;
    FilterLanes filterLanes;
    int stealFadeSamples = 240;
    double preparedRate = 0.0;
    int preparedBlockSize = 0, preparedChannels = 0;
    std::array<int, numChannels> pitchWheelPositions {};
    std::array<bool, numChannels> sustainPedalDown {};
    uint64_t noteCounter = 0;
    const TuningTable* tuning = nullptr;
    ControllerHandler controllerHandler = nullptr;
    void* controllerContext = nullptr;
};

} // namespace morvantis
