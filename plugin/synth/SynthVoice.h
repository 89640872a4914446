#pragma once

#include "core/ParameterReferences.h"
#include "synth/AmpEnvelope.h"
#include "synth/FilterLanes.h"
#include "synth/NoiseGenerator.h"
#include "synth/OscillatorBank.h"
#include "synth/StateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace morvantis
{

/** Renders one note: two unison oscillators, a sub oscillator and noise,
    driven and filtered, shaped by a velocity-scaled envelope.

    The voice reads its parameters live through ParameterReferences once per render
    call and renders in stretches of up to 64 samples: a control whose smoother holds
    still is one value for the stretch, one that moves is a ramp of per-sample values;
    a source held at level 0 is not rendered; a patch that is the same on both channels
    is filtered once. It sounds as the plain per-sample voice does (the test oracle),
    within -80 dB. Everything runs on the audio thread except prepare(), which runs
    while nothing renders.
*/
class SynthVoice
{
public:
    SynthVoice (const ParameterReferences& parameters, int index);

    /** Sizes and settles everything for the host's sample rate and block size. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Reads the live parameters into the envelope, the filter type and the smoothers' targets. */
    void updateBlockParameters() noexcept;

    /** @param velocity 0-1, @param pitchWheel 0..16383 (8192 centre), @param timestamp note-on order */
    void startNote (int channel, int note, float velocity, int pitchWheel, uint64_t timestamp) noexcept;
    void pitchWheelMoved (int pitchWheel) noexcept;
    void noteReleased (bool sustainPedalDown) noexcept;
    void releaseSustain() noexcept;
    void stopImmediately() noexcept;

    /** Fades whatever the voice is playing out to silence over numSamples (a smoothstep),
        then frees it. For the copy of a taken voice's old note. */
    void fadeOut (int numSamples) noexcept;
    int getFadeSamplesLeft() const noexcept { return fadeSamplesLeft; }

    /** Adds this voice's output to samples [startSample, startSample + numSamples) of the buffer. */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    /** The same work in the steps the engine interleaves across voices, so their filters
        run side by side: beginRender() once for a render call; then for each stretch of at
        most maxChunk samples renderSources(), and if it returns true (its filter's
        coefficients hold still) the caller filters the lanes addFilterLanes() hands it,
        before finishChunk() adds the stretch to the output; endRender() at the end. */
    void beginRender() noexcept;
    bool renderSources (int numSamples, bool wantRight) noexcept;
    void addFilterLanes (FilterLanes& lanes, int numSamples) noexcept;

    /** Whether the next stretch hears the noise source (after beginRender()); if so the
        engine may take its noise steps for it beside other voices' before renderSources(). */
    bool hearsNoise() const noexcept { return noiseLevelSmoother.isSmoothing() || noiseLevelSmoother.getTargetValue() != 0.0f; }
    NoiseGenerator& getNoise() noexcept { return noise; }
    float* noiseStep (int step) noexcept { return noiseSteps[(size_t) step].data(); }
    void noiseStepsTaken() noexcept { noiseStepsReady = true; }
    void finishChunk (float* left, float* right, int numSamples) noexcept;
    void endRender() noexcept;

    /** Samples a render call works on at once: its controls, sources and filter. */
    static constexpr int maxChunk = OscillatorBank::maxBlock;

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

private:
    using FrequencySmoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative>;
    using LinearSmoother = juce::SmoothedValue<float>;

    struct BlockSettings
    {
        Waveform wave1 = Waveform::saw, wave2 = Waveform::sine, subWave = Waveform::sine;
        int unison1 = 1, unison2 = 1;
    };


    void applyFilterSettings (float cutoff, float resonance) noexcept;
    float nextFadeGain() noexcept;
    void applyEnvelopeSettings() noexcept;

    const ParameterReferences* parameterRefs; // a pointer, so a voice can be copied into a fade slot
    int voiceIndex;

    OscillatorBank osc1, osc2, subOsc;
    NoiseGenerator noise;
    AmpEnvelope ampEnvelope;
    StateVariableFilter filter;
    bool filterChannelsMatch = true; // both channels' filter state the same: a mono patch needs only one

    // The stretch being rendered: what renderSources() made, for the filter and finishChunk().
    BlockSettings settings;
    std::array<float, maxChunk> chunkLeft {}, chunkRight {};
    bool chunkStereo = false, chunkStereoSources = false;
    std::array<std::array<float, maxChunk>, 3> noiseSteps {};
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

    // The filter recomputes its coefficients (a tan) on every setter call; the
    // smoothed values are usually settled, so only a change is passed on.
    float appliedCutoff = -1.0f;
    float appliedResonance = -1.0f;

    int fadeSamplesLeft = -1, fadeSamplesTotal = 1; // -1: not fading

    // Passed on only when they change: the envelope works its rates out again each time.
    AmpEnvelope::Parameters appliedEnvelope { -1.0f, -1.0f, -1.0f, -1.0f };
};

} // namespace morvantis
