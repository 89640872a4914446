#pragma once

#include "reference/ReferenceVoice.h"

#include <array>
#include <memory>
#include <vector>

namespace morvantis::reference
{

/** The engine of sixteen reference voices, driven exactly as the instrument's engine: the
    yardstick for its output and its speed. A taken voice's old note fades out over 5 ms
    beside the new one, however many are taken at once.
*/
class ReferenceEngine
{
public:
    static constexpr int numVoices = 16;
    static constexpr int numChannels = 16;

    explicit ReferenceEngine (const ParameterReferences& parameters);

    /** @param numOutputChannels narrowed to 1..2 */
    void prepare (double sampleRate, int maximumBlockSize, int numOutputChannels);

    /** Silences every voice at once and forgets wheels, pedals and the note order. */
    void reset() noexcept;

    /** Adds the voices into the whole buffer, applying each MIDI event at its own sample. */
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept;

    void renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void handleMidiMessage (const juce::MidiMessage& message) noexcept;
    ReferenceVoice* findVoiceToStart() noexcept;

    ReferenceVoice& getVoice (int index) noexcept { return *voices[(size_t) index]; }
    const ReferenceVoice& getVoice (int index) const noexcept { return *voices[(size_t) index]; }
    int getNumActiveVoices() const noexcept;
    int getNumFadingVoices() const noexcept { return (int) fadingVoices.size(); }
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

    std::array<std::unique_ptr<ReferenceVoice>, numVoices> voices;
    std::vector<std::unique_ptr<ReferenceVoice>> fadingVoices;
    int stealFadeSamples = 240;
    std::array<int, numChannels> pitchWheelPositions {};
    std::array<bool, numChannels> sustainPedalDown {};
    uint64_t noteCounter = 0;
};

} // namespace morvantis::reference
