/*
 * Runs the instrument. processBlock takes the newest MIDI learn table and tuning, renders the
 * engine with host and device MIDI merged, then runs the DC blocker, the gated reverb and a
 * gain-and-soft-clip output stage, silencing the block when any stage yields a value that is not
 * finite. On the message side the tuning sits under its own lock and a copy of its table goes to
 * the audio thread. Programs, presets, state saving and state restoring share wholeStateLock with
 * the name and values of the last loaded sound. MIDI learn is wired in through a controller
 * handler the engine calls for each control change.
 */
#include "core/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "presets/PresetBank.h"
#include "presets/StateSerializer.h"

#include "synth/SoundKernels.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace morvantis
{
namespace
{
// The master gain ramps over 20 ms whenever its target changes.
constexpr double masterRampSeconds = 0.02;
} // namespace

MorvantisSynthAudioProcessor::MorvantisSynthAudioProcessor (bool startFromDefaultMidiMap)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "MORVANTIS_STATE", createParameterLayout()),
      parameterRefs (valueTreeState),
      engine (parameterRefs)
{
    // Reserved once here, so the merge in withDeviceMidi stays within bytes already there.
    midiWithDeviceMidi.ensureSize ((size_t) midiWithDeviceMidiBytes);
    // A plain function plus a pointer: the handler casts the pointer back to the midiLearn member,
    // and its bool result is dropped.
    engine.setControllerHandler ([] (void* self, int channel, int controller, int value) noexcept
                                 { static_cast<MidiLearn*> (self)->controllerMoved (channel, controller, value); },
                                 &midiLearn);

    // Read only when the caller asks and the file exists; a bad file is reported and the map stays
    // unset.
    if (startFromDefaultMidiMap && MidiMap::defaultFile().existsAsFile())
    {
        juce::String error;
        if (! midiLearn.loadDefault (error))
            std::cerr << "Morvantis Synth: the default MIDI map was not used: " << error << std::endl;
    }
}

MorvantisSynthAudioProcessor::~MorvantisSynthAudioProcessor() = default;

void MorvantisSynthAudioProcessor::setTuning (std::optional<Tuning> newTuning)
{
    const juce::ScopedLock lock (tuningLock);
    // Readers get a shared immutable copy, and the audio thread gets its own table; with no tuning
    // a null table is sent.
    tuning = newTuning ? std::make_shared<const Tuning> (std::move (*newTuning)) : nullptr;
    tuningTables.send (tuning != nullptr ? std::make_unique<TuningTable> (tuning->table) : nullptr);
}

std::shared_ptr<const Tuning> MorvantisSynthAudioProcessor::getTuning() const
{
    const juce::ScopedLock lock (tuningLock);
    // Returns the shared pointer, so a caller's tuning stays alive after it is replaced.
    return tuning;
}

bool MorvantisSynthAudioProcessor::loadScale (const juce::File& scl, juce::String& error)
{
    return loadTuningFile (scl, true, error);
}

bool MorvantisSynthAudioProcessor::loadKeyboardMap (const juce::File& kbm, juce::String& error)
{
    return loadTuningFile (kbm, false, error);
}

bool MorvantisSynthAudioProcessor::loadTuningFile (const juce::File& file, bool isScale, juce::String& error)
{
    const auto bytes = Tuning::readFile (file, error);
    // A read error stops here and leaves the current tuning as it was.
    if (! bytes)
        return false;

    // The other file of the pair stays; a map with no scale maps twelve-tone equal temperament.
    static const juce::String twelveTone ("! 12-tone equal temperament\n12-tone equal temperament\n12\n"
                                          "100.0\n200.0\n300.0\n400.0\n500.0\n600.0\n700.0\n800.0\n900.0\n1000.0\n1100.0\n2/1\n");
    const auto current = getTuning();
    // Example: a keyboard map loaded with no tuning yet pairs with the built-in scale, named
    // 12-tone equal.scl; a scale loaded alone keeps any current keyboard map, or none.
    const auto scaleName = isScale ? file.getFileName() : current != nullptr ? current->scaleName : juce::String ("12-tone equal.scl");
    const auto scaleBytes = isScale ? *bytes
                            : current != nullptr ? current->scaleBytes
                                                 : juce::MemoryBlock (twelveTone.toRawUTF8(), twelveTone.getNumBytesAsUTF8());
    const auto mapName = ! isScale ? file.getFileName() : current != nullptr ? current->keyboardMapName : juce::String();
    const auto mapBytes = ! isScale ? *bytes : current != nullptr ? current->keyboardMapBytes : juce::MemoryBlock();

    auto loaded = Tuning::make (scaleName, scaleBytes, mapName, mapBytes, error);
    // If the pair does not make a tuning, the current one stays.
    if (! loaded)
        return false;
    setTuning (std::move (loaded));
    return true;
}

const juce::String MorvantisSynthAudioProcessor::getName() const
{
    return "Morvantis Synth";
}

void MorvantisSynthAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Hosts may prepare again without releasing first, while notes sound: for what the
    // instrument already has, nothing changes; at a new rate the notes fade out and the
    // reverb starts again.
    const auto channels = juce::jmax (1, getTotalNumOutputChannels());
    // A repeat with the same rate, block size and channel count returns at once, so sounding notes
    // go on.
    if (prepared && sampleRate == preparedRate && samplesPerBlock == preparedBlockSize && channels == preparedChannels)
        return;

    // Only a first prepare or a new rate resets the gain ramp, the reverb and its gate; a new
    // block size or channel count alone re-prepares the engine and sets the DC blocker's rate.
    const auto newRate = ! prepared || sampleRate != preparedRate;
    engine.prepare (sampleRate, samplesPerBlock, channels);
    if (! prepared)
        dcBlocker.prepare (sampleRate);
    else
        dcBlocker.setSampleRate (sampleRate);

    if (newRate)
    {
        masterGain.reset (sampleRate, masterRampSeconds);
        // The gain starts at its target, so a fresh start does not ramp up from zero.
        masterGain.setCurrentAndTargetValue (targetMasterGain());
        reverb.setSampleRate (sampleRate);
        reverbGate.prepare (sampleRate);
    }

    prepared = true;
    preparedRate = sampleRate;
    preparedBlockSize = samplesPerBlock;
    preparedChannels = channels;
}

void MorvantisSynthAudioProcessor::releaseResources()
{
    // prepared stays set, so a later prepareToPlay with unchanged settings returns early.
    engine.reset();
    dcBlocker.reset();
    reverb.reset();
    reverbGate.reset();
}

float MorvantisSynthAudioProcessor::targetMasterGain() const noexcept
{
    // Example: a master level of -12 dB gives a gain of about 0.25.
    return juce::Decibels::decibelsToGain (readRaw (parameterRefs.masterLevel));
}

juce::Reverb::Parameters MorvantisSynthAudioProcessor::reverbParametersFor (float size, float damping,
                                                                           float width, float mix) noexcept
{
    juce::Reverb::Parameters parameters;
    parameters.roomSize = size;
    parameters.damping = damping;
    parameters.wetLevel = mix;
    // The dry signal dips a little as the mix rises so a wet patch does not get louder overall.
    parameters.dryLevel = 1.0f - 0.28f * mix;
    parameters.width = width;
    parameters.freezeMode = 0.0f;
    return parameters;
}

void MorvantisSynthAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // Cleared first because the engine renders into it and there is no input bus.
    buffer.clear();
    // Taken before rendering, so every controller in this block uses one learn table.
    midiLearn.beginBlock();
    engine.setTuning (tuningTables.takeNewest());
    // withDeviceMidi returns either the host's buffer or the merge buffer.
    const auto voicesSounded = engine.render (buffer, withDeviceMidi (midi, buffer.getNumSamples()));
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    // Reset each block, so a block that returns early reports the default level.
    lastLevelBeforeClipper = {};

    // Silence into a settled DC blocker comes out as silence: it need not run.
    BlockLevel inputLevel;
    if (voicesSounded || ! dcBlocker.isSettled())
        inputLevel = dcBlocker.process (buffer);
    if (! inputLevel.finite)
    {
        silenceFault (buffer);
        return;
    }

    // The target is read every block; on the silent path skip moves the ramp on as if those
    // samples had run.
    masterGain.setTargetValue (targetMasterGain());

    // Nothing sounding and the reverb's tail long gone: silence costs next to nothing.
    if (numChannels == 0 || ! reverbGate.reverbNeeded (inputLevel.peak))
    {
        buffer.clear();
        masterGain.skip (numSamples);
        return;
    }

    const auto& p = parameterRefs;
    const auto roomSize = readRaw (p.reverbSize);
    reverb.setParameters (reverbParametersFor (roomSize, readRaw (p.reverbDamping), readRaw (p.reverbWidth), readRaw (p.reverbMix)));

    // Only mono and stereo are processed, the two layouts isBusesLayoutSupported accepts.
    if (numChannels == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);
    else if (numChannels == 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    // When the gate reports the tail is over, the reverb is reset.
    if (reverbGate.blockProcessed (inputLevel.peak, roomSize, numSamples))
        reverb.reset();

    // The level is measured before clipping.
    lastLevelBeforeClipper = applyOutputStage (buffer);

    // The clipper maps anything, NaN included, into +-1: what is not a number must be caught before it.
    if (! lastLevelBeforeClipper.finite)
        silenceFault (buffer);
}

const juce::MidiBuffer& MorvantisSynthAudioProcessor::withDeviceMidi (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    auto* device = deviceMidi.load (std::memory_order_acquire);
    // With no device or nothing pending, the host buffer is used as is, with no copy.
    if (device == nullptr || ! device->hasPendingEvents())
        return midi;

    // The host's MIDI always goes through; the device's is merged only where there is room.
    if (midi.data.size() > midiWithDeviceMidiBytes - DeviceMidi::capacityBytes)
    {
        // When the host's MIDI leaves less room than the device's capacity, the device is told to
        // skip this block's samples instead of merging.
        device->skip (numSamples);
        return midi;
    }

    midiWithDeviceMidi.clear();
    // Host events are copied first, then the device's are added within the reserved bytes.
    midiWithDeviceMidi.addEvents (midi, 0, -1, 0);
    device->takeInto (midiWithDeviceMidi, midiWithDeviceMidiBytes, numSamples);
    return midiWithDeviceMidi;
}

BlockLevel MorvantisSynthAudioProcessor::applyOutputStage (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto& kernels = soundKernels();
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();
    BlockLevel level;

    // The gain as one value while it holds still, a value per sample while it ramps.
    float gains[stretchLength];
    // The last stretch is shorter when numSamples is not a multiple of stretchLength.
    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const auto n = juce::jmin (stretchLength, numSamples - start);
        // Decided per stretch: while held only gains[0] is filled and used for every sample; while
        // ramping, one value per sample is taken before the channel loop, so all channels get the
        // same gains.
        const auto held = ! masterGain.isSmoothing();
        if (held)
            gains[0] = masterGain.getTargetValue();
        else
            for (int i = 0; i < n; ++i)
                gains[i] = masterGain.getNextValue();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto stretchLevel = kernels.softClipWithGain (channels[channel] + start, gains, held, n);
            level.peak = juce::jmax (level.peak, stretchLevel.peak);
            // Peak and finiteness gather across all channels and stretches.
            level.finite = level.finite && stretchLevel.finite;
        }
    }
    return level;
}

void MorvantisSynthAudioProcessor::silenceFault (juce::AudioBuffer<float>& buffer) noexcept
{
    // Each silenced block adds one to the count.
    blocksSilencedByFaults.fetch_add (1, std::memory_order_relaxed);
    // The block reports an infinite, non-finite level.
    lastLevelBeforeClipper = { std::numeric_limits<float>::infinity(), false };

    // Only state that went non-finite is reset: voices, and the DC blocker and the reverb with its
    // gate each only if affected.
    engine.silenceVoicesWithNonFiniteState();
    if (! dcBlocker.hasFiniteState())
        dcBlocker.reset();
    if (! reverb.hasFiniteState())
    {
        reverb.reset();
        reverbGate.reset();
    }

    buffer.clear();
    // The gain ramp moves on by the silenced samples.
    masterGain.skip (buffer.getNumSamples());
}

double MorvantisSynthAudioProcessor::getTailLengthSeconds() const
{
    const auto mix = readRaw (parameterRefs.reverbMix);
    // Example: with mix above 0.01 and size 0.62 the reverb tail is 8.2 s; the result is the
    // longer of that and the release time.
    const auto reverbTail = mix > 0.01f ? (double) readRaw (parameterRefs.reverbSize) * 10.0 + 2.0 : 0.0;
    return juce::jmax (reverbTail, (double) readRaw (parameterRefs.ampRelease));
}

bool MorvantisSynthAudioProcessor::acceptsMidi() const { return true; }
bool MorvantisSynthAudioProcessor::producesMidi() const { return false; }
bool MorvantisSynthAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MorvantisSynthAudioProcessor::createEditor()
{
    return new MorvantisSynthAudioProcessorEditor (*this);
}

bool MorvantisSynthAudioProcessor::hasEditor() const { return true; }

int MorvantisSynthAudioProcessor::getNumPrograms() { return PresetBank::size(); }
int MorvantisSynthAudioProcessor::getCurrentProgram() { return currentProgram.load(); }

void MorvantisSynthAudioProcessor::setCurrentProgram (int index)
{
    const juce::ScopedLock lock (wholeStateLock);
    // The index is clamped into the bank before use.
    const auto program = PresetBank::clampIndex (index);
    currentProgram = program;
    PresetBank::apply (valueTreeState, program);
    // Factory programs and presets both start unedited, with their values recorded for
    // differsFromLoaded.
    rememberLoaded (PresetBank::name (program), false);
}

void MorvantisSynthAudioProcessor::loadPreset (const PresetFile& preset)
{
    const juce::ScopedLock lock (wholeStateLock);
    preset.applyTo (valueTreeState);
    rememberLoaded (preset.name, false);
}

void MorvantisSynthAudioProcessor::rememberLoaded (const juce::String& name, bool edited)
{
    loadedName = name;
    loadedAsEdited = edited;
    // Raw values, one per ranged parameter in host order.
    loadedValues.clear();
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            loadedValues.push_back (ranged->convertFrom0to1 (ranged->getValue()));
}

bool MorvantisSynthAudioProcessor::differsFromLoaded() const
{
    size_t index = 0;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (index >= loadedValues.size() || loadedValues[index++] != ranged->convertFrom0to1 (ranged->getValue()))
                return true;
    return false;
}

void MorvantisSynthAudioProcessor::nameLoadedSound (const juce::String& name, bool justSaved)
{
    const juce::ScopedLock lock (wholeStateLock);
    // After a save the current values become the new reference; a rename alone keeps the old
    // values and edited flag.
    if (justSaved)
        rememberLoaded (name, false);
    else
        loadedName = name;
}

MorvantisSynthAudioProcessor::LoadedSound MorvantisSynthAudioProcessor::getLoadedSound() const
{
    const juce::ScopedLock lock (wholeStateLock);
    // No name means nothing is loaded, and a default LoadedSound is returned.
    if (loadedName.isEmpty())
        return {};
    return { loadedName, loadedAsEdited || differsFromLoaded() };
}

const juce::String MorvantisSynthAudioProcessor::getProgramName (int index) { return PresetBank::name (index); }

// Factory names are fixed.
void MorvantisSynthAudioProcessor::changeProgramName (int, const juce::String&) {}

void MorvantisSynthAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (wholeStateLock);
    StateExtras extras;
    extras.presetName = loadedName;
    extras.presetEdited = loadedName.isNotEmpty() && (loadedAsEdited || differsFromLoaded());
    // The map is saved only once it has been set, so an instance never given a map saves none.
    if (midiLearn.hasBeenSet())
        extras.midiMap = midiLearn.getMap().toXml();
    if (const auto current = getTuning())
        extras.tuning = current->toXml();
    StateSerializer::save (valueTreeState, extras, destData);
}

void MorvantisSynthAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // restoreState's result is dropped here.
    restoreState (data, sizeInBytes);
}

bool MorvantisSynthAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (wholeStateLock);
    StateExtras extras;
    // A failed restore returns before the loaded sound, the map or the tuning change.
    if (! StateSerializer::restore (valueTreeState, data, sizeInBytes, extras))
        return false;
    rememberLoaded (extras.presetName, extras.presetEdited);

    // A map that is not valid is left out whole: the parameters restore all the same.
    if (extras.midiMap != nullptr)
    {
        juce::String error;
        // The map is checked against this instance's IDs; with no map element the current map
        // stays.
        if (const auto map = MidiMap::fromXml (*extras.midiMap, midiLearn.getParameterIds(), error))
            midiLearn.setMap (*map);
        else
            std::cerr << "Morvantis Synth: the MIDI map in the restored state was not used: " << error << std::endl;
    }

    // Every project from before tunings sounded in standard tuning, and so does one whose tuning
    // cannot be used.
    std::optional<Tuning> restoredTuning;
    if (extras.tuning != nullptr)
    {
        juce::String error;
        restoredTuning = Tuning::fromXml (*extras.tuning, error);
        if (! restoredTuning)
            std::cerr << "Morvantis Synth: the tuning in the restored state was not used: " << error << std::endl;
    }
    // Always called, so a state with no tuning, or one that cannot be used, clears any current
    // tuning.
    setTuning (std::move (restoredTuning));
    return true;
}

bool MorvantisSynthAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    // No input bus; the output must be mono or stereo.
    return layouts.getMainInputChannelSet().isDisabled()
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

} // namespace morvantis

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plugin's entry point builds a processor with its default argument.
    return new morvantis::MorvantisSynthAudioProcessor();
}
