#pragma once

#include "core/DeviceMidi.h"
#include "core/MidiLearn.h"
#include "core/ParameterLayout.h"
#include "core/ParameterReferences.h"
#include "presets/PresetFile.h"
#include "core/ReverbIdleGate.h"
#include "core/AudioThreadHandoff.h"
#include "core/Tuning.h"
#include "synth/DcBlocker.h"
#include "synth/SoundKernels.h"
#include "synth/SpaceReverb.h"
#include "synth/SynthEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvantis
{

/** The instrument the host creates: parameters, the sixteen-voice engine, a DC blocker,
    the space reverb, the smoothed master gain and the tanh soft clipper.

    processBlock() runs on the host's audio thread and never allocates, locks
    or looks a parameter up by name; everything else runs on host threads
    outside rendering.
*/
class MorvantisSynthAudioProcessor : public juce::AudioProcessor
{
public:
    /** @param startFromDefaultMidiMap  whether a new instance takes the player's default MIDI
        map (midi-map.xml in the settings folder), as every plug-in and the app do; tools that
        must not depend on the user's files say no. */
    explicit MorvantisSynthAudioProcessor (bool startFromDefaultMidiMap = true);
    ~MorvantisSynthAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a block saved by getStateInformation(); false (and nothing changed) if it is rejected. */
    bool restoreState (const void* data, int sizeInBytes);

    /** Loads a user preset: its 37 parameters, each changed once; nothing else (the current
        program of the host's list stays as it is). */
    void loadPreset (const PresetFile& preset);

    /** Hardware controllers and the parameters they move (the player's setup: saved with the
        state, never with a preset). */
    MidiLearn& getMidiLearn() noexcept { return midiLearn; }

    /** The tuning new notes start in: a Scala scale and keyboard map, or none (nullptr) for
        twelve-tone equal temperament at A4 = 440 Hz. Saved with the state, never with a preset;
        programs and presets leave it alone. Any thread but the audio thread: the table reaches
        the audio thread whole, at its next block, and notes sounding keep their pitch. */
    void setTuning (std::optional<Tuning> tuning);
    std::shared_ptr<const Tuning> getTuning() const;

    /** Loads a .scl (keeping the keyboard map) or a .kbm (keeping the scale; with no scale
        loaded, over twelve-tone equal temperament). False, with one line naming the file, the
        line and what is wrong, and the tuning as it was. */
    bool loadScale (const juce::File& scl, juce::String& error);
    bool loadKeyboardMap (const juce::File& kbm, juce::String& error);

    /** The sound as last loaded: a factory program, a preset, or what a restored project said
        it was; an empty name when none is known (a fresh instance, a project from an earlier
        build). `edited` once any parameter has moved since. Any thread but the audio thread. */
    struct LoadedSound
    {
        juce::String name;
        bool edited = false;
    };
    LoadedSound getLoadedSound() const;

    /** The sound now carries this name: just saved under it (and so no longer edited), or the
        preset it came from was renamed (its edited mark stays). */
    void nameLoadedSound (const juce::String& name, bool justSaved);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }
    const ParameterReferences& getParameterReferences() const noexcept { return parameterRefs; }
    SynthEngine& getEngine() noexcept { return engine; }

    /** True while nothing sounds and the reverb rests (its tail long died away). */
    bool isIdle() const noexcept { return reverbGate.isIdle(); }

    /** The level of the last block going into the output stage's clipper (after the master
        gain): what the clipper would hide. Audio thread, or after rendering. */
    BlockLevel getLastLevelBeforeClipper() const noexcept { return lastLevelBeforeClipper; }

    /** Blocks that came out silent because something upstream was not a finite number: each
        time, the state that carried it (a voice, the DC blocker, the reverb) was cleared. */
    int getNumBlocksSilencedByFaults() const noexcept { return blocksSilencedByFaults.load (std::memory_order_relaxed); }

    /** Connects (or, with nullptr, disconnects) MIDI delivered by the audio device itself, merged
        at its frames into the blocks rendered from within that device's callback. The object
        must outlive the connection. Any thread. */
    void setDeviceMidi (DeviceMidi* source) noexcept { deviceMidi.store (source, std::memory_order_release); }

    DcBlocker& getDcBlocker() noexcept { return dcBlocker; }
    SpaceReverb& getReverb() noexcept { return reverb; }

    /** The reverb settings a block uses for the given raw parameter values. */
    static juce::Reverb::Parameters reverbParametersFor (float size, float damping, float width, float mix) noexcept;

private:
    float targetMasterGain() const noexcept;

    /** The block's MIDI, with the device's own MIDI for these samples merged in if it has any. */
    const juce::MidiBuffer& withDeviceMidi (const juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Gain and soft clip, in place; returns the clipper's input level. */
    BlockLevel applyOutputStage (juce::AudioBuffer<float>& buffer) noexcept;

    /** A block that is not all finite numbers: clears what carries the fault, silences the block. */
    void silenceFault (juce::AudioBuffer<float>& buffer) noexcept;

    juce::AudioProcessorValueTreeState valueTreeState;
    ParameterReferences parameterRefs;
    MidiLearn midiLearn { valueTreeState };
    SynthEngine engine;
    DcBlocker dcBlocker;
    juce::SmoothedValue<float> masterGain;
    SpaceReverb reverb;
    ReverbIdleGate reverbGate;
    std::atomic<int> currentProgram { 0 }; // set by host threads and the editor, read by any

    // What the last prepareToPlay() set up: preparing again for the same changes nothing.
    bool prepared = false;
    double preparedRate = 0.0;
    int preparedBlockSize = 0, preparedChannels = 0;

    BlockLevel lastLevelBeforeClipper;
    std::atomic<int> blocksSilencedByFaults { 0 };

    std::atomic<DeviceMidi*> deviceMidi { nullptr };
    static constexpr int midiWithDeviceMidiBytes = 4 * DeviceMidi::capacityBytes;
    juce::MidiBuffer midiWithDeviceMidi; // room reserved at construction: filled on the audio thread

    // Program changes, state saves and state restores each handle all the parameters at once;
    // hosts may call them from different threads, and one must not land in the middle of
    // another (a restore half overwritten by a program, a save of half a program). Never
    // taken on the audio thread, which reads the parameters' atomics as ever.
    juce::CriticalSection wholeStateLock;

    // The tuning, as loaded (under tuningLock), and its table on its way to the audio thread.
    mutable juce::CriticalSection tuningLock;
    std::shared_ptr<const Tuning> tuning;
    AudioThreadHandoff<TuningTable> tuningTables;

    // What was last loaded, and the raw values it left (under wholeStateLock): the sound is
    // "edited" once they differ, or if the project it came from said so.
    juce::String loadedName;
    bool loadedAsEdited = false;
    std::vector<float> loadedValues;

    /** Notes what was just loaded (called under wholeStateLock). */
    void rememberLoaded (const juce::String& name, bool edited);
    bool loadTuningFile (const juce::File& file, bool isScale, juce::String& error);
    bool differsFromLoaded() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvantisSynthAudioProcessor)
};

} // namespace morvantis
