/*
 * Renders one voice a sample at a time. Each render call first reads the live parameters into the
 * smoothers' targets, the envelope and the filter type. Then, for every sample, it steps each
 * smoother, runs two oscillator banks, the sub oscillator and the noise, mixes them by level,
 * soft-clips through the drive, filters, and adds the enveloped, velocity-scaled result into the
 * buffer. prepare must run first: startNote and renderNextBlock do nothing until it has set
 * prepared. The note, pedal, wheel and fade calls only change state that renderNextBlock consumes,
 * and renderNextBlock frees the voice once the envelope is idle or a fade reaches zero.
 */
#include "reference/ReferenceVoice.h"

#include "reference/ReferenceSoftClip.h"

#include <algorithm>
#include <cmath>

namespace morvantis::reference
{
namespace
{
// std::round rounds half away from zero, so 1.5 gives 2 and -0.5 gives -1.
int roundedInt (float value) noexcept
{
    return (int) std::round (value);
}

// Ramp length for every parameter smoother. At 48 kHz this is floor (48000 x 0.02) = 960 steps.
constexpr double smoothingSeconds = 0.02;
} // namespace

// Each voice gets its own noise seed. For voice 2 it is 2 x 7919 + 1831565813 = 1831581651, and
// the uint32_t arithmetic wraps on overflow.
ReferenceVoice::ReferenceVoice (const ParameterReferences& parameters, int index)
    : parameterRefs (parameters),
      voiceIndex (index),
      noise ((uint32_t) index * 7919u + 1831565813u)
{
}

void ReferenceVoice::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    osc1.prepare (sampleRate);
    osc2.prepare (sampleRate);
    subOsc.prepare (sampleRate);
    ampEnvelope.setSampleRate (sampleRate); // a release under way keeps its length in seconds

    // Always two channels: a mono host still gets the left half of a stereo voice.
    filter.prepare ({ spec.sampleRate, spec.maximumBlockSize, 2 });
    filter.reset();
    appliedCutoff = -1.0f;
    appliedResonance = -1.0f;

    const auto rampSteps = (int) std::floor (sampleRate * smoothingSeconds);
    // Zero steps makes the frequency jump. startNote sets the real glide length on every note-on.
    frequencySmoother.reset (0);
    for (auto* smoother : { &pitchBendSmoother, &osc1RatioSmoother, &osc2RatioSmoother, &subRatioSmoother })
        smoother->reset (rampSteps);
    for (auto* smoother : { &osc1LevelSmoother, &osc2LevelSmoother, &subLevelSmoother, &noiseLevelSmoother,
                            &osc1PulseWidthSmoother, &osc2PulseWidthSmoother, &osc1DetuneSmoother, &osc2DetuneSmoother,
                            &osc1SpreadSmoother, &osc2SpreadSmoother, &noiseSpreadSmoother, &resonanceSmoother, &driveSmoother })
        smoother->reset (rampSteps);
    cutoffSmoother.reset (rampSteps);

    // Sets every target from the live parameters. The lines after it then snap the current values
    // to those targets, so a freshly prepared voice does not ramp away from the constructor
    // defaults.
    updateBlockParameters();

    const auto& p = parameterRefs;
    osc1LevelSmoother.setCurrentAndTargetValue (readRaw (p.osc1Level));
    osc2LevelSmoother.setCurrentAndTargetValue (readRaw (p.osc2Level));
    subLevelSmoother.setCurrentAndTargetValue (readRaw (p.subLevel));
    noiseLevelSmoother.setCurrentAndTargetValue (readRaw (p.noiseLevel));
    osc1PulseWidthSmoother.setCurrentAndTargetValue (readRaw (p.osc1PulseWidth));
    osc2PulseWidthSmoother.setCurrentAndTargetValue (readRaw (p.osc2PulseWidth));
    osc1DetuneSmoother.setCurrentAndTargetValue (readRaw (p.osc1Detune));
    osc2DetuneSmoother.setCurrentAndTargetValue (readRaw (p.osc2Detune));
    osc1SpreadSmoother.setCurrentAndTargetValue (readRaw (p.osc1Spread));
    osc2SpreadSmoother.setCurrentAndTargetValue (readRaw (p.osc2Spread));
    noiseSpreadSmoother.setCurrentAndTargetValue (readRaw (p.noiseSpread));
    cutoffSmoother.setCurrentAndTargetValue (readRaw (p.filterCutoff));
    resonanceSmoother.setCurrentAndTargetValue (readRaw (p.filterResonance));
    driveSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (readRaw (p.filterDrive)));
    // The ratio smoothers have no raw parameter to read. They are settled on the targets that
    // updateBlockParameters has just worked out.
    for (auto* smoother : { &osc1RatioSmoother, &osc2RatioSmoother, &subRatioSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());

    prepared = true;
}

void ReferenceVoice::updateBlockParameters() noexcept
{
    const auto& p = parameterRefs;

    applyEnvelopeSettings();

    osc1LevelSmoother.setTargetValue (readRaw (p.osc1Level));
    osc2LevelSmoother.setTargetValue (readRaw (p.osc2Level));
    subLevelSmoother.setTargetValue (readRaw (p.subLevel));
    noiseLevelSmoother.setTargetValue (readRaw (p.noiseLevel));

    osc1RatioSmoother.setTargetValue (tuningRatio (roundedInt (readRaw (p.osc1Octave)), roundedInt (readRaw (p.osc1Semitone)), readRaw (p.osc1Fine)));
    osc2RatioSmoother.setTargetValue (tuningRatio (roundedInt (readRaw (p.osc2Octave)), roundedInt (readRaw (p.osc2Semitone)), readRaw (p.osc2Fine)));
    // A subOctave value below 0.5 plays one octave down; anything else plays two octaves down.
    subRatioSmoother.setTargetValue (readRaw (p.subOctave) < 0.5f ? 0.5 : 0.25);

    osc1PulseWidthSmoother.setTargetValue (readRaw (p.osc1PulseWidth));
    osc2PulseWidthSmoother.setTargetValue (readRaw (p.osc2PulseWidth));
    osc1DetuneSmoother.setTargetValue (readRaw (p.osc1Detune));
    osc2DetuneSmoother.setTargetValue (readRaw (p.osc2Detune));
    osc1SpreadSmoother.setTargetValue (readRaw (p.osc1Spread));
    osc2SpreadSmoother.setTargetValue (readRaw (p.osc2Spread));
    noiseSpreadSmoother.setTargetValue (readRaw (p.noiseSpread));
    cutoffSmoother.setTargetValue (readRaw (p.filterCutoff));
    resonanceSmoother.setTargetValue (readRaw (p.filterResonance));
    driveSmoother.setTargetValue (juce::Decibels::decibelsToGain (readRaw (p.filterDrive)));

    using FilterType = juce::dsp::StateVariableTPTFilterType;
    constexpr FilterType filterTypes[] { FilterType::lowpass, FilterType::highpass, FilterType::bandpass };
    // The rounded index is clamped, so out-of-range values fall back to lowpass or bandpass.
    filter.setType (filterTypes[std::clamp (roundedInt (readRaw (p.filterType)), 0, 2)]);
}

void ReferenceVoice::applyEnvelopeSettings() noexcept
{
    const auto& p = parameterRefs;
    const ReferenceAmpEnvelope::Parameters wanted { readRaw (p.ampAttack), readRaw (p.ampDecay), readRaw (p.ampSustain), readRaw (p.ampRelease) };

    // The initial all -1 settings can never match, so the first call always applies the
    // parameters.
    if (wanted != appliedEnvelope)
    {
        ampEnvelope.setParameters (wanted);
        appliedEnvelope = wanted;
    }
}

void ReferenceVoice::startNote (int channel, int note, float newVelocity, int pitchWheel, uint64_t timestamp) noexcept
{
    if (! prepared)
        return;

    // A retriggered voice whose envelope is still sounding counts as not idle, so it may glide
    // from its last pitch.
    const auto wasIdle = ! active || ! ampEnvelope.isActive();

    currentChannel = std::clamp (channel, 1, 16);
    currentNote = note;
    velocity = std::clamp (newVelocity, 0.0f, 1.0f);
    noteTimestamp = timestamp;
    active = true;
    keyHeld = true;

    const auto target = juce::MidiMessage::getMidiNoteInHertz (note, 440.0);
    const auto glideSeconds = readRaw (parameterRefs.glide);

    // Settling on the previous target means a new glide starts from the last
    // note's pitch, not from wherever an unfinished glide had got to.
    frequencySmoother.reset ((int) std::floor (sampleRate * (double) glideSeconds));
    const auto previous = frequencySmoother.getCurrentValue();

    // The pitch jumps straight to the target when the voice was idle, the glide is off, or the
    // previous value is not a positive finite number. A multiplicative smoother cannot ramp from
    // zero.
    if (wasIdle || glideSeconds <= 0.0f || ! (previous > 0.0 && std::isfinite (previous)))
        frequencySmoother.setCurrentAndTargetValue (target);
    else
        frequencySmoother.setTargetValue (target);

    pitchWheelPosition = std::clamp (pitchWheel, 0, 16383);
    // At note-on the bend jumps to the wheel position instead of ramping to it.
    pitchBendSmoother.setCurrentAndTargetValue (pitchBendRatio (pitchWheelPosition));

    // The start phases vary with voice and note. Voice 1 playing note 60 gets 0.071 + 0.78 = 0.851
    // cycles; reset wraps any value into 0-1.
    osc1.reset ((float) (voiceIndex * 0.071 + note * 0.013));
    osc2.reset ((float) (voiceIndex * 0.113 + note * 0.019));
    subOsc.reset (0.0f);
    // The noise is reseeded from note and voice, so the same note on the same voice repeats the
    // same noise.
    noise.reset (((uint32_t) note * 131u) ^ 0x9E3779B9u ^ ((uint32_t) voiceIndex * 8191u));

    filter.reset();

    // Order matters here. The reset drops any old level and cancels a pending fade, and the
    // settings are read before noteOn, so the attack starts from zero with the current times.
    ampEnvelope.reset();
    fadeSamplesLeft = -1;
    updateBlockParameters();
    ampEnvelope.noteOn();
}

void ReferenceVoice::pitchWheelMoved (int pitchWheel) noexcept
{
    pitchWheelPosition = std::clamp (pitchWheel, 0, 16383);
    pitchBendSmoother.setTargetValue (pitchBendRatio (pitchWheelPosition));
}

void ReferenceVoice::noteReleased (bool sustainPedalDown) noexcept
{
    keyHeld = false;

    // With the pedal down, only the key state changes. releaseSustain later sends the noteOff.
    if (sustainPedalDown || ! ampEnvelope.isActive())
        return;

    // A second note-off (all-notes-off after the key, say) fades afresh from the
    // current level over the current release time.
    applyEnvelopeSettings();
    ampEnvelope.noteOff();
}

void ReferenceVoice::releaseSustain() noexcept
{
    // A voice whose key is still down keeps playing when the pedal lifts.
    if (active && ! keyHeld && ampEnvelope.isActive())
    {
        applyEnvelopeSettings();
        ampEnvelope.noteOff();
    }
}

// No fade: whatever is sounding stops at the next sample.
void ReferenceVoice::stopImmediately() noexcept
{
    ampEnvelope.reset();
    fadeSamplesLeft = -1;
    active = false;
    keyHeld = false;
}

void ReferenceVoice::fadeOut (int numSamples) noexcept
{
    // The minimum of 1 keeps the division in renderNextBlock away from zero. fadeOut (0) silences
    // the voice on its next sample.
    fadeSamplesTotal = std::max (1, numSamples);
    fadeSamplesLeft = fadeSamplesTotal;
}

void ReferenceVoice::applyFilterSettings (float cutoff, float resonance) noexcept
{
    // Exact float comparison: any change, however small, reaches the filter.
    if (cutoff != appliedCutoff)
    {
        filter.setCutoffFrequency (cutoff);
        appliedCutoff = cutoff;
    }

    if (resonance != appliedResonance)
    {
        filter.setResonance (resonance);
        appliedResonance = resonance;
    }
}

void ReferenceVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // An inactive or unprepared voice leaves the buffer untouched.
    if (! active || numSamples < 1 || ! prepared)
        return;

    updateBlockParameters();

    const auto& p = parameterRefs;
    const auto wave1 = waveformFromParameter (readRaw (p.osc1Wave));
    const auto wave2 = waveformFromParameter (readRaw (p.osc2Wave));
    const auto subWave = readRaw (p.subWave) >= 0.5f ? Waveform::square : Waveform::sine;
    const auto unison1 = roundedInt (readRaw (p.osc1Unison));
    const auto unison2 = roundedInt (readRaw (p.osc2Unison));

    const auto numChannels = buffer.getNumChannels();
    // Missing channels are skipped, so a mono buffer receives only the left channel.
    auto* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    // At 44100 Hz the cutoff is capped at 19845 Hz.
    const auto maxCutoff = 0.45f * (float) sampleRate;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // Every smoother is stepped exactly once per sample, so all of them reach their targets
        // together after the same number of samples.
        const auto frequency = frequencySmoother.getNextValue() * pitchBendSmoother.getNextValue();
        const auto f1 = tunedFrequency (frequency, osc1RatioSmoother.getNextValue());
        const auto f2 = tunedFrequency (frequency, osc2RatioSmoother.getNextValue());
        const auto fs = tunedFrequency (frequency, subRatioSmoother.getNextValue());

        const auto detune1 = osc1DetuneSmoother.getNextValue();
        const auto spread1 = osc1SpreadSmoother.getNextValue();
        const auto pulseWidth1 = osc1PulseWidthSmoother.getNextValue();
        const auto s1 = osc1.process (f1, wave1, unison1, detune1, spread1, pulseWidth1);

        const auto detune2 = osc2DetuneSmoother.getNextValue();
        const auto spread2 = osc2SpreadSmoother.getNextValue();
        const auto pulseWidth2 = osc2PulseWidthSmoother.getNextValue();
        const auto s2 = osc2.process (f2, wave2, unison2, detune2, spread2, pulseWidth2);

        // The sub oscillator is a single copy with no detune or spread, at 50% duty.
        const auto sub = subOsc.process (fs, subWave, 1, 0.0f, 0.0f, 0.5f);
        const auto noiseSample = noise.process (noiseSpreadSmoother.getNextValue());

        const auto g1 = osc1LevelSmoother.getNextValue();
        const auto g2 = osc2LevelSmoother.getNextValue();
        const auto gs = subLevelSmoother.getNextValue();
        const auto gn = noiseLevelSmoother.getNextValue();
        const auto drive = driveSmoother.getNextValue();

        // Each source is already stereo; the noise spread is applied inside noise.process.
        auto outLeft = s1.left * g1 + s2.left * g2 + sub.left * gs + noiseSample.left * gn;
        auto outRight = s1.right * g1 + s2.right * g2 + sub.right * gs + noiseSample.right * gn;

        // Undoing the drive gain after tanh keeps quiet signals at their input level.
        // At 0 dB the gain is exactly 1, and multiplying or dividing by it changes nothing.
        if (drive == 1.0f)
        {
            outLeft = referenceSoftClip (outLeft);
            outRight = referenceSoftClip (outRight);
        }
        else
        {
            outLeft = referenceSoftClip (outLeft * drive) / drive;
            outRight = referenceSoftClip (outRight * drive) / drive;
        }

        // The clamp runs after the smoother, so the smoother itself may still be heading for an
        // out-of-range target.
        const auto cutoff = std::clamp (cutoffSmoother.getNextValue(), 20.0f, maxCutoff);
        applyFilterSettings (cutoff, resonanceSmoother.getNextValue());

        outLeft = filter.processSample (0, outLeft);
        outRight = filter.processSample (1, outRight);

        auto gain = ampEnvelope.getNextSample() * velocity;
        // Smoothstep fade. With a total of 4 samples, the first sample has remaining 0.75 and the
        // gain is scaled by 0.5625 x 1.5 = 0.84375; the last sample has remaining 0, so its gain
        // is 0.
        if (fadeSamplesLeft >= 0)
        {
            fadeSamplesLeft = std::max (0, fadeSamplesLeft - 1);
            const auto remaining = (float) fadeSamplesLeft / (float) fadeSamplesTotal;
            gain *= remaining * remaining * (3.0f - 2.0f * remaining);
        }

        if (left != nullptr)
            left[i] += outLeft * gain;
        if (right != nullptr)
            right[i] += outRight * gain;
    }

    // The voice is freed only at the end of the block. Samples after a fade reaches zero add
    // silence.
    if (! ampEnvelope.isActive() || fadeSamplesLeft == 0)
    {
        ampEnvelope.reset();
        fadeSamplesLeft = -1;
        active = false;
        keyHeld = false;
    }
}

Waveform ReferenceVoice::waveformFromParameter (float value) noexcept
{
    // The rounded value is clamped to 0..4, so the cast stays within the five shapes.
    return static_cast<Waveform> (std::clamp (roundedInt (value), 0, 4));
}

double ReferenceVoice::tunedFrequency (double baseFrequency, double ratio) const noexcept
{
    return std::clamp (baseFrequency * ratio, 0.0, 0.49 * sampleRate);
}

double ReferenceVoice::tuningRatio (int octave, int semitone, float fineCents) noexcept
{
    // Everything is summed in cents first. Octave -1 with semitone +7 gives 2^(-500/1200), about
    // 0.749.
    return std::pow (2.0, ((double) fineCents + 1200.0 * octave + 100.0 * semitone) / 1200.0);
}

double ReferenceVoice::pitchBendRatio (int pitchWheel) noexcept
{
    // Position 0 gives -2 semitones, a ratio of about 0.891. Position 16383 gives just under +2
    // semitones, about 1.122, since 8191/8192 x 2 is about 1.9998.
    return std::pow (2.0, ((pitchWheel - 8192) / 8192.0 * 2.0) / 12.0);
}

} // namespace morvantis::reference
