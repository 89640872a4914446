/*
 * Sixteen-voice engine that serves as the reference for the instrument's output. render splits the
 * buffer at each MIDI event's sample, renders every active voice and fading copy up to that point,
 * then applies the event through handleMidiMessage. A note-on takes the first free voice or steals
 * the one with the oldest note timestamp, and the stolen note lives on as a copy in fadingVoices.
 * Wheel positions and pedal states are kept per channel in arrays indexed by slotFor, and a new
 * note picks up its channel's wheel position.
 */
#include "reference/ReferenceEngine.h"

#include "synth/SynthEngine.h"

#include <algorithm>
#include <cmath>

namespace morvantis::reference
{

ReferenceEngine::ReferenceEngine (const ParameterReferences& parameters)
{
    for (size_t i = 0; i < voices.size(); ++i)
        voices[i] = std::make_unique<ReferenceVoice> (parameters, (int) i);

    // 8192 is the centre of MIDI's 14-bit wheel range, so every channel starts unbent.
    pitchWheelPositions.fill (8192);
    sustainPedalDown.fill (false);
}

void ReferenceEngine::prepare (double sampleRate, int maximumBlockSize, int numOutputChannels)
{
    // A negative block size becomes 0 and the channel count is clamped, so six outputs prepare
    // stereo voices.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (0, maximumBlockSize),
                                        (juce::uint32) std::clamp (numOutputChannels, 1, 2) };

    for (auto& voice : voices)
        voice->prepare (spec);
    // Fading copies were made under the old spec, so they are dropped rather than prepared.
    fadingVoices.clear();
    // This is 5 ms, and never less than one sample: 48000 Hz gives 240 samples, and 44100 Hz gives
    // 220.5, which rounds to 221.
    stealFadeSamples = std::max (1, (int) std::lround (sampleRate * 0.005));
}

void ReferenceEngine::reset() noexcept
{
    for (auto& voice : voices)
        voice->stopImmediately();
    fadingVoices.clear();

    pitchWheelPositions.fill (8192);
    sustainPedalDown.fill (false);
    noteCounter = 0;
}

void ReferenceEngine::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    int position = 0;

    for (const auto event : midi)
    {
        const auto eventPosition = event.samplePosition;
        // An out-of-order event earlier than the last cut is applied at the current position, and
        // one past the end is applied at numSamples. For example, in a 256-sample buffer an event
        // at 300 cuts at 256, so no render length is ever negative.
        const auto cutPoint = position > eventPosition ? position : juce::jmin (eventPosition, numSamples);

        renderVoices (buffer, position, cutPoint - position);
        position = cutPoint;

        // Longer messages (sysex) are ignored anyway, and building one would allocate.
        if (! SynthEngine::isCompleteShortMessage (event.data, event.numBytes))
            continue;

        // The message keeps the event's own sample position as its timestamp, even when the cut
        // was moved.
        handleMidiMessage (juce::MidiMessage (event.data, event.numBytes, (double) eventPosition));
    }

    // This renders whatever follows the last event, and with no events it renders the whole buffer
    // in one call.
    renderVoices (buffer, position, numSamples - position);
}

void ReferenceEngine::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Fading copies render after the live voices, and those whose fade has finished are erased
    // together at the end.
    for (auto& voice : voices)
        if (voice->active)
            voice->renderNextBlock (buffer, startSample, numSamples);
    for (auto& voice : fadingVoices)
        voice->renderNextBlock (buffer, startSample, numSamples);
    fadingVoices.erase (std::remove_if (fadingVoices.begin(), fadingVoices.end(), [] (auto& voice) { return ! voice->active; }),
                        fadingVoices.end());
}

void ReferenceEngine::handleMidiMessage (const juce::MidiMessage& message) noexcept
{
    const auto channel = message.getChannel();
    const auto slot = slotFor (channel);

    // With false, a note-on of velocity 0 is not a note-on here, and isNoteOff (true) picks it up
    // as a note-off.
    if (message.isNoteOn (false))
    {
        if (auto* voice = findVoiceToStart())
        {
            if (voice->active)
            {
                // The copy carries on with the old note and fades out while the original restarts,
                // so each steal, even several in one block, leaves its own fade.
                fadingVoices.push_back (std::make_unique<ReferenceVoice> (*voice));
                fadingVoices.back()->fadeOut (stealFadeSamples);
            }
            // Each start takes a larger counter value, which is what findVoiceToStart compares to
            // find the oldest note.
            voice->startNote (channel, message.getNoteNumber(), message.getFloatVelocity(),
                              pitchWheelPositions[slot], ++noteCounter);
        }
    }
    else if (message.isNoteOff (true))
    {
        const auto note = message.getNoteNumber();
        forActiveVoicesOnChannel (channel, [&] (ReferenceVoice& voice)
        {
            // Every active voice on the channel that holds this note is released, and the
            // channel's pedal state is passed along.
            if (voice.currentNote == note)
                voice.noteReleased (sustainPedalDown[slot]);
        });
    }
    else if (message.isPitchWheel())
    {
        const auto value = message.getPitchWheelValue();
        pitchWheelPositions[slot] = value;
        forActiveVoicesOnChannel (channel, [value] (ReferenceVoice& voice) { voice.pitchWheelMoved (value); });
    }
    else if (message.isController())
    {
        switch (message.getControllerNumber())
        {
            case 123: // all notes off: released even with the pedal down
                forActiveVoicesOnChannel (channel, [] (ReferenceVoice& voice) { voice.noteReleased (false); });
                break;

            case 120: // all sound off, fading old notes too
                forActiveVoicesOnChannel (channel, [] (ReferenceVoice& voice) { voice.stopImmediately(); });
                // Fading copies on the channel are cut at once instead of finishing their fade.
                fadingVoices.erase (std::remove_if (fadingVoices.begin(), fadingVoices.end(),
                                                    [channel] (auto& voice) { return voice->currentChannel == channel; }),
                                    fadingVoices.end());
                break;

            case 64: // sustain pedal: values 64 and above hold
            {
                const auto wasDown = sustainPedalDown[slot];
                const auto isDown = message.getControllerValue() > 63;
                sustainPedalDown[slot] = isDown;

                // Only a change from down to up releases held notes, so repeated pedal-up messages
                // do nothing.
                if (wasDown && ! isDown)
                    forActiveVoicesOnChannel (channel, [] (ReferenceVoice& voice) { voice.releaseSustain(); });
                break;
            }

            default:
                break;
        }
    }
}

ReferenceVoice* ReferenceEngine::findVoiceToStart() noexcept
{
    // Free voices are taken in index order.
    for (auto& voice : voices)
        if (! voice->active)
            return voice.get();

    // With every voice busy, the smallest timestamp wins, and because the comparison is strict a
    // tie keeps the lowest index.
    ReferenceVoice* oldest = voices.front().get();

    for (auto& voice : voices)
        if (voice->noteTimestamp < oldest->noteTimestamp)
            oldest = voice.get();

    return oldest;
}

int ReferenceEngine::getNumActiveVoices() const noexcept
{
    int count = 0;
    for (auto& voice : voices)
        count += voice->active ? 1 : 0;
    return count;
}

} // namespace morvantis::reference
