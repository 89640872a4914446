#pragma once

#include "core/ParameterReferences.h"
#include "synth/AmpEnvelope.h"
#include "synth/FilterLanes.h"
#include "synth/Lanes.h"
#include "synth/NoiseGenerator.h"
#include "synth/OscillatorBank.h"
#include "synth/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace morvantis
{

/** Renders one note: two unison oscillators, a sub oscillator and noise, driven and
    filtered, shaped by a velocity-scaled envelope:

        out = env x velocity x SVF (tanh (d x sum of g_k s_k) / d)

    Its controls are read once per render call (readParameters()) and smoothed over 20 ms.
    It renders in stretches of up to stretchLength samples: a control that holds still is
    one value for the stretch, one that moves a value per sample; a source held at level 0
    is not rendered (its phases move on, and its noise sequence the moment it is heard
    again); a patch that is the same on both channels is filtered once. It sounds as the
    plain per-sample voice does (the test oracle).

    Everything runs on the audio thread except prepare(), which runs while nothing renders.
*/
class SynthVoice
{
public:
    SynthVoice (const ParameterReferences& parameters, int index);

    /** Sizes and settles everything for the host's sample rate. Called again at the rate it
        already has, it changes nothing: a sounding note goes on as it was. At a new rate the
        note keeps its state and its length in seconds. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** @param velocity 0-1, @param pitchWheel 0..16383 (8192 centre), @param timestamp note-on order,
        @param tunedHz the key's base frequency in the tuning; 0 for twelve-tone equal at A4 = 440 Hz */
    void startNote (int channel, int note, float velocity, int pitchWheel, uint64_t timestamp, double tunedHz = 0.0) noexcept;
    void pitchWheelMoved (int pitchWheel) noexcept;
    void noteReleased (bool sustainPedalDown) noexcept;
    void releaseSustain() noexcept;
    void stopImmediately() noexcept;

    /** Stops the voice and clears everything it carries from one sample to the next: its
        filter, phases and controls, settled at their targets. For a voice whose state is no
        longer a finite number. */
    void clearState() noexcept;

    /** Fades whatever the voice is playing out to silence over numSamples (a smoothstep),
        then frees it: for the copy of a taken voice's old note, or a note cut short. */
    void fadeOut (int numSamples) noexcept;
    int getFadeSamplesLeft() const noexcept { return fadeSamplesLeft; }

    /** Reads the live parameters for the render call that follows: its envelope, filter mode,
        shapes and unison counts, and the targets its controls glide to. */
    void readParameters() noexcept;

    /** Renders the next numSamples (at most stretchLength) of the note. The mix of the
        sources, driven, and the amplitude are worked out here; the filter runs in `lanes`
        beside every other voice's, which scale by the amplitude and add the result to left
        and right (right may be null). The voice's arrays stay as lanes reads them until the
        next call. */
    void render (FilterLanes& lanes, float* left, float* right, int numSamples) noexcept;

    /** After a render call: frees the voice once its note (or its fade) has ended. */
    void finishRender() noexcept;

    /** A whole render call of this voice alone, added into the buffer. */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** Whether the next stretch hears the noise source. If so, the engine may take its noise
        steps beside other voices' (SoundKernels::stepNoise on getNoise()'s state, into
        noiseSteps()) and call noiseStepsTaken() before render(). */
    bool hearsNoise() noexcept;
    NoiseGenerator& getNoise() noexcept { return noise; }
    float* noiseSteps (int step) noexcept { return noiseStepBuffers[(size_t) step].data(); }
    void noiseStepsTaken() noexcept { noiseStepsReady = true; }

    /** Whether everything that carries the note from one sample to the next is a finite number. */
    bool hasFiniteState() const noexcept;

    /** Waveform choice value rounded half away from zero and clamped to the five shapes. */
    static Waveform waveformFromParameter (float value) noexcept;

    /** base x ratio in Hz, clamped to [0, 0.49 x sample rate]. */
    double tunedFrequency (double baseFrequency, double ratio) const noexcept;

    /** Frequency ratio of an oscillator offset by octaves, semitones and fine cents. */
    static double tuningRatio (int octave, int semitone, float fineCents) noexcept;

    /** Frequency ratio of a pitch-wheel position: +-2 semitones around 8192. */
    static double pitchBendRatio (int pitchWheel) noexcept;

    // Read by the engine for matching notes and stealing voices.
    bool active = false;
    int currentChannel = 1;
    int currentNote = 60;
    uint64_t noteTimestamp = 0;

    bool isKeyHeld() const noexcept { return keyHeld; }
    int getPitchWheelPosition() const noexcept { return pitchWheelPosition; }
    float getVelocity() const noexcept { return velocity; }
    bool isPrepared() const noexcept { return prepared; }
    double getFrequencyTarget() const noexcept { return frequencySmoother.getTargetValue(); }
    double getCurrentFrequency() const noexcept { return frequencySmoother.getCurrentValue(); }
    StateVariableFilter& getFilter() noexcept { return filter; }

private:
    using FrequencySmoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative>;
    using LinearSmoother = juce::SmoothedValue<float>;

    /** Every control over one stretch, each smoother stepped once per sample. */
    struct Stretch;

    void readControls (Stretch& stretch, int numSamples) noexcept;
    void addOscillator (OscillatorBank& bank, Waveform waveform, int unison, const Stretch& stretch, int which,
                        float* left, float* right, int numSamples) noexcept;
    void addSub (const Stretch& stretch, float* left, float* right, int numSamples) noexcept;
    void addNoise (const Stretch& stretch, float* left, float* right, int numSamples) noexcept;
    bool filterCoefficientsMove (const Stretch& stretch, int numSamples) noexcept;
    void amplitude (int numSamples) noexcept;

    void applyFilterSettings (float cutoff, float resonance) noexcept;
    void applyEnvelopeSettings() noexcept;
    float nextFadeGain() noexcept;

    const ParameterReferences* parameterRefs; // a pointer, so a voice can be copied into a fade slot
    int voiceIndex;

    OscillatorBank osc1, osc2, subOsc;
    NoiseGenerator noise;
    int64_t noiseSamplesUnheard = 0; // the noise sequence catches up on these when next heard
    AmpEnvelope ampEnvelope;
    StateVariableFilter filter;
    bool filterChannelsMatch = true; // both channels' filter state the same: a mono patch needs only one

    // Shapes and counts for the render call, read by readParameters().
    Waveform wave1 = Waveform::saw, wave2 = Waveform::sine, subWave = Waveform::sine;
    int unison1 = 1, unison2 = 1;

    // The stretch handed to the filter lanes: its mix, amplitude and moving coefficients.
    StretchArray<float> mixLeft {}, mixRight {}, gain {}, movingG {}, movingGR {}, movingH {};
    std::array<StretchArray<float>, 3> noiseStepBuffers {};
    bool noiseStepsReady = false;

    FrequencySmoother frequencySmoother { 440.0 };
    FrequencySmoother pitchBendSmoother { 1.0 };
    FrequencySmoother osc1RatioSmoother { 1.0 };
    FrequencySmoother osc2RatioSmoother { 1.0 };
    FrequencySmoother subRatioSmoother { 0.5 };

    LinearSmoother osc1LevelSmoother { 0.0f }, osc2LevelSmoother { 0.0f }, subLevelSmoother { 0.0f }, noiseLevelSmoother { 0.0f };
    LinearSmoother osc1PulseWidthSmoother { 0.5f }, osc2PulseWidthSmoother { 0.5f };
    LinearSmoother osc1DetuneSmoother { 0.0f }, osc2DetuneSmoother { 0.0f };
    LinearSmoother osc1SpreadSmoother { 0.0f }, osc2SpreadSmoother { 0.0f }, noiseSpreadSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother { 1000.0f };
    LinearSmoother resonanceSmoother { 0.25f };
    LinearSmoother driveSmoother { 1.0f };

    double sampleRate = 44100.0;
    float velocity = 0.0f;
    int pitchWheelPosition = 8192;
    bool keyHeld = false;
    bool prepared = false;

    // The filter works its coefficients out (a tan) on every setter call; the smoothed values
    // are usually settled, so only a change is passed on.
    float appliedCutoff = -1.0f;
    float appliedResonance = -1.0f;

    int fadeSamplesLeft = -1, fadeSamplesTotal = 1; // -1: not fading

    /** A value worked out (a power) from parameter values, kept until they change. */
    struct CachedPower
    {
        std::array<float, 3> key { -1.0e30f, -1.0e30f, -1.0e30f };
        double value = 1.0;
    };
    CachedPower tuning1, tuning2, driveGain;

    // Passed on only when they change: the envelope works its rates out again each time.
    AmpEnvelope::Parameters appliedEnvelope { -1.0f, -1.0f, -1.0f, -1.0f };
};

} // namespace morvantis
