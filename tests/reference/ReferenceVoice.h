#pragma once

#include "core/ParameterReferences.h"
#include "reference/ReferenceAmpEnvelope.h"
#include "reference/ReferenceNoiseGenerator.h"
#include "reference/ReferenceOscillatorBank.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace morvantis::reference
{

/** The plain voice the instrument's block-wise, vectorised one is held to: one sample
    at a time, every smoother stepped per sample, JUCE's own state-variable filter, a
    correctly rounded tanh, and its own frozen copies of the sources and the envelope. Kept as the test oracle and the benchmarks' yardstick;
    the plug-in never uses it.

    It reads its parameters live through ParameterReferences once per render call.
*/
class ReferenceVoice
{
public:
    ReferenceVoice (const ParameterReferences& parameters, int index);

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

    /** Fades whatever the voice plays out to silence over numSamples (a smoothstep from 1 to
        0), then frees it: the copy of a taken voice's old note. */
    void fadeOut (int numSamples) noexcept;

    /** Adds this voice's output to samples [startSample, startSample + numSamples) of the buffer. */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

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

    void applyFilterSettings (float cutoff, float resonance) noexcept;
    void applyEnvelopeSettings() noexcept;

    const ParameterReferences& parameterRefs;
    int voiceIndex;

    ReferenceOscillatorBank osc1, osc2, subOsc;
    ReferenceNoiseGenerator noise;
    ReferenceAmpEnvelope ampEnvelope;
    juce::dsp::StateVariableTPTFilter<float> filter;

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
    ReferenceAmpEnvelope::Parameters appliedEnvelope { -1.0f, -1.0f, -1.0f, -1.0f };
};

} // namespace morvantis::reference
