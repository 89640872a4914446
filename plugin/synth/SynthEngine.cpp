/*
 * Turns a block's MIDI into voice events at their own samples and renders sixteen voices plus
 * sixteen fade slots. render() splits the buffer at each event: everything sounding plays up to
 * the event, then the event applies. renderVoices() works in stretches. In each one, noise for up
 * to laneCount voices is stepped together, each voice adds its sources and filter channels to the
 * shared FilterLanes, and one lanes pass filters and writes them all. A taken voice's old note is
 * copied into a fade slot and fades over stealFadeSamples while the voice starts the new note.
 */
#include "synth/SynthEngine.h"

#include "synth/SoundKernels.h"

namespace morvantis
{

bool SynthEngine::isCompleteShortMessage (const juce::uint8* data, int numBytes) noexcept
{
    // Only one to three bytes starting with a status byte pass; 0xf0 and 0xf7, which start and end
    // sysex, are refused.
    if (data == nullptr || numBytes < 1 || numBytes > 3)
        return false;

    const auto status = data[0];
    if (status < 0x80 || status == 0xf0 || status == 0xf7)
        return false;

    // The status gives the length: a 0x90 note-on needs 3, so a two-byte one fails here. Bytes
    // past that length, up to 3 in all, are allowed and not checked.
    const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (status);
    if (numBytes < length)
        return false;

    // Every data byte within the length must be below 0x80.
    for (int i = 1; i < length; ++i)
        if (data[i] >= 0x80)
            return false;

    return true;
}

// Each main voice gets its index, from which its noise seed and start phases follow. Fade slots
// get 0 and only sound after fadeOutOldNote copies a voice into them.
SynthEngine::SynthEngine (const ParameterReferences& parameters)
{
    for (size_t i = 0; i < voices.size(); ++i)
        voices[i] = std::make_unique<SynthVoice> (parameters, (int) i);
    for (auto& slot : fadingVoices)
        slot = std::make_unique<SynthVoice> (parameters, 0);

    // 8192 is the centred wheel, where pitchBendRatio gives 1.
    pitchWheelPositions.fill (8192);
    sustainPedalDown.fill (false);
}

void SynthEngine::prepare (double sampleRate, int maximumBlockSize, int numOutputChannels)
{
    // The same settings again return early, so repeated host calls leave sounding notes alone.
    const auto channels = std::clamp (numOutputChannels, 1, 2);
    if (sampleRate == preparedRate && maximumBlockSize == preparedBlockSize && channels == preparedChannels)
        return;

    // False on the first call, when preparedRate is still 0, so only a change from an earlier rate
    // fades notes out.
    const auto newRate = preparedRate != 0.0 && sampleRate != preparedRate;
    preparedRate = sampleRate;
    preparedBlockSize = maximumBlockSize;
    preparedChannels = channels;

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (0, maximumBlockSize), (juce::uint32) channels };
    // 48000 x 0.005 gives 240 samples; never fewer than 1.
    stealFadeSamples = juce::jmax (1, (int) std::lround (sampleRate * stealFadeSeconds));

    for (auto& voice : voices)
    {
        voice->prepare (spec);
        // What sounds at the old rate ends with a short fade rather than a cut.
        if (newRate && voice->active && voice->getFadeSamplesLeft() < 0)
            voice->fadeOut (stealFadeSamples);
    }
    for (auto& slot : fadingVoices)
        slot->prepare (spec);
}

void SynthEngine::reset() noexcept
{
    for (auto& voice : voices)
        voice->stopImmediately();
    for (auto& slot : fadingVoices)
        slot->stopImmediately();

    pitchWheelPositions.fill (8192);
    sustainPedalDown.fill (false);
    // With the counter back at 0, the stealing order starts afresh.
    noteCounter = 0;
}

bool SynthEngine::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    int position = 0;
    auto sounded = false;

    for (const auto event : midi)
    {
        const auto eventPosition = event.samplePosition;
        // Events past the buffer end apply at numSamples, and cutPoint never moves backwards, so
        // an event out of order applies at the current position: events at 100 then 40 both apply
        // at 100.
        const auto cutPoint = position > eventPosition ? position : juce::jmin (eventPosition, numSamples);

        // The call comes first in the expression, so it still runs after something has sounded.
        sounded = renderVoices (buffer, position, cutPoint - position) || sounded;
        position = cutPoint;

        // Longer messages (sysex) are ignored anyway, and building one would allocate.
        if (! isCompleteShortMessage (event.data, event.numBytes))
            continue;

        handleMidiMessage (juce::MidiMessage (event.data, event.numBytes, (double) eventPosition));
    }

    // The part after the last event, or the whole buffer when there is no MIDI.
    return renderVoices (buffer, position, numSamples - position) || sounded;
}

bool SynthEngine::renderVoices (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (numSamples <= 0)
        return false;

    // Room for every voice and fade slot: the active voices first, then the active slots.
    std::array<SynthVoice*, numVoices + numFadeSlots> sounding;
    int count = 0;
    for (auto& voice : voices)
        if (voice->active)
            sounding[(size_t) count++] = voice.get();
    for (auto& slot : fadingVoices)
        if (slot->active)
            sounding[(size_t) count++] = slot.get();
    if (count == 0)
        return false;

    const auto outputChannels = buffer.getNumChannels();
    auto* left = outputChannels > 0 ? buffer.getWritePointer (0, startSample) : nullptr;
    auto* right = outputChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    // Parameters are read once per call, that is once per span between events, not once per
    // stretch.
    for (int i = 0; i < count; ++i)
        sounding[(size_t) i]->readParameters();

    // Each stretch steps the noise, lets each voice add its sources to the lanes, then filters and
    // writes them all in one lanes pass.
    for (int done = 0; done < numSamples; done += stretchLength)
    {
        const auto n = std::min (stretchLength, numSamples - done);
        takeNoiseSteps (sounding.data(), count, n);
        for (int i = 0; i < count; ++i)
            sounding[(size_t) i]->render (filterLanes, left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr, n);
        filterLanes.process (n);
    }

    // Voices whose envelope or fade has ended are stopped only after the whole span.
    for (int i = 0; i < count; ++i)
        sounding[(size_t) i]->finishRender();
    return true;
}

void SynthEngine::takeNoiseSteps (SynthVoice* const* sounding, int count, int numSamples) noexcept
{
    // One noise state and owner per lane, and three step buffers per voice, at 3l, 3l + 1 and 3l +
    // 2 for lane l.
    uint32_t states[laneCount];
    float* steps[laneCount * 3];
    SynthVoice* owners[laneCount];
    int lanes = 0;

    // Runs the kernel over the gathered lanes, writes each advanced state back to its voice, tells
    // the voice its steps were taken, and empties the group.
    const auto flush = [&]
    {
        soundKernels().stepNoise (states, lanes, steps, numSamples);
        for (int l = 0; l < lanes; ++l)
        {
            owners[l]->getNoise().setState (states[l]);
            owners[l]->noiseStepsTaken();
        }
        lanes = 0;
    };

    for (int i = 0; i < count; ++i)
    {
        auto* voice = sounding[i];
        // hearsNoise() also catches up a voice that skipped unheard samples, so the state read
        // next is current.
        if (! voice->hearsNoise())
            continue;

        states[lanes] = voice->getNoise().getState();
        owners[lanes] = voice;
        for (int step = 0; step < 3; ++step)
            steps[3 * lanes + step] = voice->noiseSteps (step);
        // With laneCount 8 and 11 voices hearing noise, one full group of 8 flushes here and the
        // other 3 flush after the loop.
        if (++lanes == laneCount)
            flush();
    }

    if (lanes > 0)
        flush();
}

// Ends on the last free slot if any is free; otherwise on the active slot with the fewest fade
// samples left.
void SynthEngine::fadeOutOldNote (const SynthVoice& voice) noexcept
{
    // A free slot, or else the one nearest its end.
    auto* slot = fadingVoices.front().get();
    for (auto& candidate : fadingVoices)
        if (! candidate->active || (slot->active && candidate->getFadeSamplesLeft() < slot->getFadeSamplesLeft()))
            slot = candidate.get();

    // The copy holds every piece of the note's state, its filter included: sized in
    // prepare(), so nothing is allocated here.
    *slot = voice;
    // The fade restarts from full gain on the copy, even if the old note was already fading.
    slot->fadeOut (stealFadeSamples);
}

void SynthEngine::handleMidiMessage (const juce::MidiMessage& message) noexcept
{
    const auto channel = message.getChannel();
    const auto slot = slotFor (channel);

    // isNoteOn(false) rejects velocity-0 note-ons, and isNoteOff(true) takes them as note-offs.
    if (message.isNoteOn (false))
    {
        // A key the tuning leaves silent starts nothing (its note-off then finds nothing).
        const auto note = message.getNoteNumber();
        if (tuning != nullptr && ! tuning->sounds[(size_t) note])
            return;

        if (auto* voice = findVoiceToStart())
        {
            // A voice still active is being taken, so its note moves to a fade slot before the new
            // note starts on this sample.
            if (voice->active)
                fadeOutOldNote (*voice);
            // ++noteCounter gives each note a rising timestamp, which findVoiceToStart uses to
            // take the oldest. A tunedHz of 0 makes startNote use equal temperament.
            voice->startNote (channel, note, message.getFloatVelocity(), pitchWheelPositions[slot], ++noteCounter,
                              tuning != nullptr ? tuning->hz[(size_t) note] : 0.0);
        }
    }
    else if (message.isNoteOff (true))
    {
        const auto note = message.getNoteNumber();
        // Every active voice on the channel playing this note is released. With the pedal down
        // only keyHeld clears, and releaseSustain ends the note later.
        forActiveVoicesOnChannel (channel, [&] (SynthVoice& voice)
        {
            if (voice.currentNote == note)
                voice.noteReleased (sustainPedalDown[slot]);
        });
    }
    else if (message.isPitchWheel())
    {
        const auto value = message.getPitchWheelValue();
        // Kept so later notes on this channel start at the current bend.
        pitchWheelPositions[slot] = value;
        forActiveVoicesOnChannel (channel, [value] (SynthVoice& voice) { voice.pitchWheelMoved (value); });
    }
    else if (message.isController())
    {
        switch (message.getControllerNumber())
        {
            case 123: // all notes off: released even with the pedal down
                forActiveVoicesOnChannel (channel, [] (SynthVoice& voice) { voice.noteReleased (false); });
                break;

            case 120: // all sound off, fading old notes too
                forActiveVoicesOnChannel (channel, [] (SynthVoice& voice) { voice.stopImmediately(); });
                for (auto& fading : fadingVoices)
                    if (fading->active && fading->currentChannel == channel)
                        fading->stopImmediately();
                break;

            case 64: // sustain pedal: values 64 and above hold
            {
                const auto wasDown = sustainPedalDown[slot];
                // Values 64 to 127 hold.
                const auto isDown = message.getControllerValue() > 63;
                sustainPedalDown[slot] = isDown;

                // Only a change from down to up releases notes; repeated up messages do nothing.
                if (wasDown && ! isDown)
                    forActiveVoicesOnChannel (channel, [] (SynthVoice& voice) { voice.releaseSustain(); });
                break;
            }

            default:
                // Other controllers go to the handler with their raw 0..127 value; with no handler
                // set they are dropped.
                if (controllerHandler != nullptr)
                    controllerHandler (controllerContext, channel, message.getControllerNumber(), message.getControllerValue());
                break;
        }
    }
}

// The first free voice in index order; otherwise the one with the smallest timestamp, the note
// started longest ago, whether held or releasing.
SynthVoice* SynthEngine::findVoiceToStart() noexcept
{
    for (auto& voice : voices)
        if (! voice->active)
            return voice.get();

    SynthVoice* oldest = voices.front().get();

    for (auto& voice : voices)
        if (voice->noteTimestamp < oldest->noteTimestamp)
            oldest = voice.get();

    return oldest;
}

// Checks the main voices and the fade slots; clearState() stops each one found and resets its
// state to the parameters.
int SynthEngine::silenceVoicesWithNonFiniteState() noexcept
{
    int silenced = 0;
    for (auto* group : { &voices, &fadingVoices })
        for (auto& voice : *group)
            if (voice->active && ! voice->hasFiniteState())
            {
                voice->clearState();
                ++silenced;
            }
    return silenced;
}

int SynthEngine::getNumFadingVoices() const noexcept
{
    int count = 0;
    for (auto& slot : fadingVoices)
        count += slot->active ? 1 : 0;
    return count;
}

int SynthEngine::getNumActiveVoices() const noexcept
{
    int count = 0;
    for (auto& voice : voices)
        count += voice->active ? 1 : 0;
    return count;
}

} // namespace morvantis
