#include "synth/SynthVoice.h"
#include "synth/VectorDispatch.h"

#include "synth/SoftClip.h"

#include <algorithm>
#include <cmath>

namespace morvantis
{
namespace
{
int roundedInt (float value) noexcept
{
    return (int) std::round (value);
}

constexpr double smoothingSeconds = 0.02;
} // namespace

SynthVoice::SynthVoice (const ParameterReferences& parameters, int index)
    : parameterRefs (&parameters),
      voiceIndex (index),
      noise ((uint32_t) index * 7919u + 1831565813u)
{
}

void SynthVoice::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    osc1.prepare (sampleRate);
    osc2.prepare (sampleRate);
    subOsc.prepare (sampleRate);
    ampEnvelope.setSampleRate (sampleRate); // a release under way keeps its length in seconds

    // Always two channels: a mono host still gets the left half of a stereo voice.
    filter.prepare (spec.sampleRate);
    filterChannelsMatch = true;
    appliedCutoff = -1.0f;
    appliedResonance = -1.0f;

    const auto rampSteps = (int) std::floor (sampleRate * smoothingSeconds);
    frequencySmoother.reset (0);
    for (auto* smoother : { &pitchBendSmoother, &osc1RatioSmoother, &osc2RatioSmoother, &subRatioSmoother })
        smoother->reset (rampSteps);
    for (auto* smoother : { &osc1LevelSmoother, &osc2LevelSmoother, &subLevelSmoother, &noiseLevelSmoother,
                            &osc1PulseWidthSmoother, &osc2PulseWidthSmoother, &osc1DetuneSmoother, &osc2DetuneSmoother,
                            &osc1SpreadSmoother, &osc2SpreadSmoother, &noiseSpreadSmoother, &resonanceSmoother, &driveSmoother })
        smoother->reset (rampSteps);
    cutoffSmoother.reset (rampSteps);

    updateBlockParameters();

    const auto& p = *parameterRefs;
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
    for (auto* smoother : { &osc1RatioSmoother, &osc2RatioSmoother, &subRatioSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());

    prepared = true;
}

void SynthVoice::updateBlockParameters() noexcept
{
    const auto& p = *parameterRefs;

    applyEnvelopeSettings();

    osc1LevelSmoother.setTargetValue (readRaw (p.osc1Level));
    osc2LevelSmoother.setTargetValue (readRaw (p.osc2Level));
    subLevelSmoother.setTargetValue (readRaw (p.subLevel));
    noiseLevelSmoother.setTargetValue (readRaw (p.noiseLevel));

    osc1RatioSmoother.setTargetValue (tuningRatio (roundedInt (readRaw (p.osc1Octave)), roundedInt (readRaw (p.osc1Semitone)), readRaw (p.osc1Fine)));
    osc2RatioSmoother.setTargetValue (tuningRatio (roundedInt (readRaw (p.osc2Octave)), roundedInt (readRaw (p.osc2Semitone)), readRaw (p.osc2Fine)));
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

    using FilterType = StateVariableFilter::Type;
    constexpr FilterType filterTypes[] { FilterType::lowpass, FilterType::highpass, FilterType::bandpass };
    filter.setType (filterTypes[std::clamp (roundedInt (readRaw (p.filterType)), 0, 2)]);
}

void SynthVoice::applyEnvelopeSettings() noexcept
{
    const auto& p = *parameterRefs;
    const AmpEnvelope::Parameters wanted { readRaw (p.ampAttack), readRaw (p.ampDecay), readRaw (p.ampSustain), readRaw (p.ampRelease) };

    if (wanted != appliedEnvelope)
    {
        ampEnvelope.setParameters (wanted);
        appliedEnvelope = wanted;
    }
}

void SynthVoice::startNote (int channel, int note, float newVelocity, int pitchWheel, uint64_t timestamp) noexcept
{
    if (! prepared)
        return;

    const auto wasIdle = ! active || ! ampEnvelope.isActive();

    currentChannel = std::clamp (channel, 1, 16);
    currentNote = note;
    velocity = std::clamp (newVelocity, 0.0f, 1.0f);
    noteTimestamp = timestamp;
    active = true;
    keyHeld = true;

    const auto target = juce::MidiMessage::getMidiNoteInHertz (note, 440.0);
    const auto glideSeconds = readRaw (parameterRefs->glide);

    // Settling on the previous target means a new glide starts from the last
    // note's pitch, not from wherever an unfinished glide had got to.
    frequencySmoother.reset ((int) std::floor (sampleRate * (double) glideSeconds));
    const auto previous = frequencySmoother.getCurrentValue();

    if (wasIdle || glideSeconds <= 0.0f || ! (previous > 0.0 && std::isfinite (previous)))
        frequencySmoother.setCurrentAndTargetValue (target);
    else
        frequencySmoother.setTargetValue (target);

    pitchWheelPosition = std::clamp (pitchWheel, 0, 16383);
    pitchBendSmoother.setCurrentAndTargetValue (pitchBendRatio (pitchWheelPosition));

    osc1.reset ((float) (voiceIndex * 0.071 + note * 0.013));
    osc2.reset ((float) (voiceIndex * 0.113 + note * 0.019));
    subOsc.reset (0.0f);
    noise.reset (((uint32_t) note * 131u) ^ 0x9E3779B9u ^ ((uint32_t) voiceIndex * 8191u));

    filter.reset();
    filterChannelsMatch = true;

    ampEnvelope.reset();
    fadeSamplesLeft = -1;
    updateBlockParameters();
    ampEnvelope.noteOn();
}

void SynthVoice::pitchWheelMoved (int pitchWheel) noexcept
{
    pitchWheelPosition = std::clamp (pitchWheel, 0, 16383);
    pitchBendSmoother.setTargetValue (pitchBendRatio (pitchWheelPosition));
}

void SynthVoice::noteReleased (bool sustainPedalDown) noexcept
{
    keyHeld = false;

    if (sustainPedalDown || ! ampEnvelope.isActive())
        return;

    // A second note-off (all-notes-off after the key, say) fades afresh from the
    // current level over the current release time.
    applyEnvelopeSettings();
    ampEnvelope.noteOff();
}

void SynthVoice::releaseSustain() noexcept
{
    if (active && ! keyHeld && ampEnvelope.isActive())
    {
        applyEnvelopeSettings();
        ampEnvelope.noteOff();
    }
}

void SynthVoice::fadeOut (int numSamples) noexcept
{
    fadeSamplesTotal = juce::jmax (1, numSamples);
    fadeSamplesLeft = fadeSamplesTotal;
}

float SynthVoice::nextFadeGain() noexcept
{
    // Smoothstep from 1 down to 0: no corner at either end, so the fade adds no click of its own.
    fadeSamplesLeft = juce::jmax (0, fadeSamplesLeft - 1);
    const auto remaining = (float) fadeSamplesLeft / (float) fadeSamplesTotal;
    return remaining * remaining * (3.0f - 2.0f * remaining);
}

void SynthVoice::stopImmediately() noexcept
{
    ampEnvelope.reset();
    fadeSamplesLeft = -1;
    active = false;
    keyHeld = false;
}

void SynthVoice::applyFilterSettings (float cutoff, float resonance) noexcept
{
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

void SynthVoice::beginRender() noexcept
{
    updateBlockParameters();

    const auto& p = *parameterRefs;
    settings.wave1 = waveformFromParameter (readRaw (p.osc1Wave));
    settings.wave2 = waveformFromParameter (readRaw (p.osc2Wave));
    settings.subWave = readRaw (p.subWave) >= 0.5f ? Waveform::square : Waveform::sine;
    settings.unison1 = roundedInt (readRaw (p.osc1Unison));
    settings.unison2 = roundedInt (readRaw (p.osc2Unison));
}

void SynthVoice::endRender() noexcept
{
    if (! ampEnvelope.isActive() || fadeSamplesLeft == 0)
    {
        ampEnvelope.reset();
        fadeSamplesLeft = -1;
        active = false;
        keyHeld = false;
    }
}

void SynthVoice::addFilterLanes (FilterLanes& lanes, int numSamples) noexcept
{
    lanes.add (filter, 0, chunkLeft.data(), numSamples);
    if (chunkStereo)
        lanes.add (filter, 1, chunkRight.data(), numSamples);
}

namespace
{
using FloatControl = OscillatorBank::Control<float>;
using DoubleControl = OscillatorBank::Control<double>;

/** A smoother's values for the next stretch: one value while it holds still (nothing
    stepped per sample), or one per sample while it ramps. */
template <typename Smoother, typename T>
OscillatorBank::Control<T> valuesOf (Smoother& smoother, T* storage, int numSamples) noexcept
{
    if (! smoother.isSmoothing())
    {
        storage[0] = (T) smoother.getTargetValue();
        return { storage, true };
    }

    for (int i = 0; i < numSamples; ++i)
        storage[i] = (T) smoother.getNextValue();
    return { storage, false };
}

bool heldAtZero (const FloatControl& level) noexcept
{
    return level.constant && level[0] == 0.0f;
}

bool spreadsAcrossChannels (int unison, const FloatControl& spread) noexcept
{
    return unison > 1 && ! (spread.constant && spread[0] == 0.0f);
}
} // namespace

MORVANTIS_VECTOR_CLONES
bool SynthVoice::renderSources (int n, bool wantRight) noexcept
{
    constexpr int size = maxChunk;

    // Every control first, so each smoother steps exactly once per sample whatever is heard.
    double base[size], frequency1[size], frequency2[size], frequencySub[size];
    const auto baseHolds = ! frequencySmoother.isSmoothing() && ! pitchBendSmoother.isSmoothing();
    if (baseHolds)
        base[0] = frequencySmoother.getTargetValue() * pitchBendSmoother.getTargetValue();
    else
        for (int i = 0; i < n; ++i)
            base[i] = frequencySmoother.getNextValue() * pitchBendSmoother.getNextValue();

    const auto tuned = [this, baseHolds, &base, n] (FrequencySmoother& ratio, double* out) MORVANTIS_INLINE_LAMBDA -> DoubleControl
    {
        if (baseHolds && ! ratio.isSmoothing())
        {
            out[0] = tunedFrequency (base[0], ratio.getTargetValue());
            return { out, true };
        }
        for (int i = 0; i < n; ++i)
            out[i] = tunedFrequency (base[baseHolds ? 0 : i], ratio.getNextValue());
        return { out, false };
    };
    const auto f1 = tuned (osc1RatioSmoother, frequency1);
    const auto f2 = tuned (osc2RatioSmoother, frequency2);
    const auto fSub = tuned (subRatioSmoother, frequencySub);

    float detune1Values[size], spread1Values[size], pulse1Values[size], detune2Values[size], spread2Values[size],
          pulse2Values[size], noiseSpreadValues[size], level1Values[size], level2Values[size], levelSubValues[size],
          levelNoiseValues[size], driveValues[size], cutoffValues[size], resonanceValues[size];
    const auto detune1 = valuesOf (osc1DetuneSmoother, detune1Values, n);
    const auto spread1 = valuesOf (osc1SpreadSmoother, spread1Values, n);
    const auto pulse1 = valuesOf (osc1PulseWidthSmoother, pulse1Values, n);
    const auto detune2 = valuesOf (osc2DetuneSmoother, detune2Values, n);
    const auto spread2 = valuesOf (osc2SpreadSmoother, spread2Values, n);
    const auto pulse2 = valuesOf (osc2PulseWidthSmoother, pulse2Values, n);
    const auto noiseSpread = valuesOf (noiseSpreadSmoother, noiseSpreadValues, n);
    const auto g1 = valuesOf (osc1LevelSmoother, level1Values, n);
    const auto g2 = valuesOf (osc2LevelSmoother, level2Values, n);
    const auto gSub = valuesOf (subLevelSmoother, levelSubValues, n);
    const auto gNoise = valuesOf (noiseLevelSmoother, levelNoiseValues, n);
    const auto drive = valuesOf (driveSmoother, driveValues, n);
    const auto cutoff = valuesOf (cutoffSmoother, cutoffValues, n);
    const auto resonance = valuesOf (resonanceSmoother, resonanceValues, n);

    // The wave loops read a pulse width for every sample.
    if (pulse1.constant)
        std::fill (pulse1Values + 1, pulse1Values + n, pulse1Values[0]);
    if (pulse2.constant)
        std::fill (pulse2Values + 1, pulse2Values + n, pulse2Values[0]);

    // Sources. One held at level 0 is not rendered; its phases (or noise sequence) move on
    // as if it were, so it comes back where it would have been.
    const auto osc1Heard = ! heldAtZero (g1), osc2Heard = ! heldAtZero (g2);
    const auto subHeard = ! heldAtZero (gSub), noiseHeard = ! heldAtZero (gNoise);
    const auto stereoSources = (osc1Heard && spreadsAcrossChannels (settings.unison1, spread1))
                            || (osc2Heard && spreadsAcrossChannels (settings.unison2, spread2))
                            || (noiseHeard && ! (noiseSpread.constant && noiseSpread[0] == 0.0f));
    const auto stereo = wantRight && (stereoSources || ! filterChannelsMatch);
    chunkStereo = stereo;
    chunkStereoSources = stereoSources;

    auto* mixLeft = chunkLeft.data();
    auto* mixRight = chunkRight.data();
    float sourceLeft[size], sourceRight[size];
    std::fill (mixLeft, mixLeft + n, 0.0f);
    std::fill (mixRight, mixRight + n, 0.0f);

    const auto addSource = [&] (const FloatControl& level) MORVANTIS_INLINE_LAMBDA
    {
        if (level.constant)
        {
            const auto g = level[0];
            for (int i = 0; i < n; ++i)
            {
                mixLeft[i] += sourceLeft[i] * g;
                mixRight[i] += sourceRight[i] * g;
            }
            return;
        }
        const auto* g = level.values;
        for (int i = 0; i < n; ++i)
        {
            mixLeft[i] += sourceLeft[i] * g[i];
            mixRight[i] += sourceRight[i] * g[i];
        }
    };

    if (osc1Heard)
    {
        osc1.renderBlock (f1, settings.wave1, settings.unison1, detune1, spread1, pulse1.values, sourceLeft, sourceRight, n);
        addSource (g1);
    }
    else
    {
        osc1.advance (f1, settings.unison1, detune1, n);
    }

    if (osc2Heard)
    {
        osc2.renderBlock (f2, settings.wave2, settings.unison2, detune2, spread2, pulse2.values, sourceLeft, sourceRight, n);
        addSource (g2);
    }
    else
    {
        osc2.advance (f2, settings.unison2, detune2, n);
    }

    const float none = 0.0f;
    const FloatControl centred { &none, true };
    if (subHeard)
    {
        float halfWidth[size];
        std::fill (halfWidth, halfWidth + n, 0.5f);
        subOsc.renderBlock (fSub, settings.subWave, 1, centred, centred, halfWidth, sourceLeft, sourceRight, n);
        addSource (gSub);
    }
    else
    {
        subOsc.advance (fSub, 1, centred, n);
    }

    if (noiseHeard)
    {
        if (noiseStepsReady)
        {
            if (noiseSpread.constant)
                std::fill (noiseSpreadValues + 1, noiseSpreadValues + n, noiseSpread[0]);
            for (int i = 0; i < n; ++i)
            {
                const auto sample = NoiseGenerator::combine (noiseSteps[0][(size_t) i], noiseSteps[1][(size_t) i],
                                                             noiseSteps[2][(size_t) i], noiseSpreadValues[i]);
                sourceLeft[i] = sample.left;
                sourceRight[i] = sample.right;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const auto sample = noise.process (noiseSpread[i]);
                sourceLeft[i] = sample.left;
                sourceRight[i] = sample.right;
            }
        }
        addSource (gNoise);
    }
    else
    {
        noise.skip (n);
    }
    noiseStepsReady = false;

    if (stereo && ! stereoSources)
        std::copy (mixLeft, mixLeft + n, mixRight);

    // Drive: the saturated signal is divided by the drive gain again, so quiet signals keep their level.
    const auto saturate = [&drive, n] (float* x) MORVANTIS_INLINE_LAMBDA
    {
        if (drive.constant && drive[0] == 1.0f)
        {
            for (int i = 0; i < n; ++i)
                x[i] = softClip (x[i]);
            return;
        }
        if (drive.constant)
        {
            const auto d = drive[0], undo = 1.0f / d;
            for (int i = 0; i < n; ++i)
                x[i] = softClip (x[i] * d) * undo;
            return;
        }
        const auto* d = drive.values;
        for (int i = 0; i < n; ++i)
            x[i] = softClip (x[i] * d[i]) / d[i];
    };
    saturate (mixLeft);
    if (stereo)
        saturate (mixRight);

    // The filter: with still coefficients it is left to the caller, who runs it beside other
    // voices' filters (or alone); while they move, here, sample by sample.
    const auto maxCutoff = 0.45f * (float) sampleRate;
    if (cutoff.constant && resonance.constant)
    {
        applyFilterSettings (std::clamp (cutoff[0], 20.0f, maxCutoff), resonance[0]);
        return true;
    }

    for (int i = 0; i < n; ++i)
    {
        applyFilterSettings (std::clamp (cutoff[i], 20.0f, maxCutoff), resonance[i]);
        mixLeft[i] = filter.processSample (0, mixLeft[i]);
        if (stereo)
            mixRight[i] = filter.processSample (1, mixRight[i]);
    }
    return false;
}

MORVANTIS_VECTOR_CLONES
void SynthVoice::finishChunk (float* left, float* right, int n) noexcept
{
    if (chunkStereo && chunkStereoSources)
        filterChannelsMatch = false;
    else if (filterChannelsMatch)
        filter.copyLeftStateToRight();

    float gain[maxChunk];
    ampEnvelope.render (gain, n);
    for (int i = 0; i < n; ++i)
        gain[i] *= velocity;
    if (fadeSamplesLeft >= 0)
        for (int i = 0; i < n; ++i)
            gain[i] *= nextFadeGain();

    const auto* mixLeft = chunkLeft.data();
    if (left != nullptr)
        for (int i = 0; i < n; ++i)
            left[i] += mixLeft[i] * gain[i];

    if (right != nullptr)
    {
        const auto* source = chunkStereo ? chunkRight.data() : mixLeft;
        for (int i = 0; i < n; ++i)
            right[i] += source[i] * gain[i];
    }
}

// After the multiversioned steps it calls: clang wants those defined before their first use.
void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    if (! active || numSamples < 1 || ! prepared)
        return;

    beginRender();

    const auto numChannels = buffer.getNumChannels();
    auto* left = numChannels > 0 ? buffer.getWritePointer (0, startSample) : nullptr;
    auto* right = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    for (int done = 0; done < numSamples; done += maxChunk)
    {
        const auto n = std::min (maxChunk, numSamples - done);
        if (renderSources (n, right != nullptr))
            filter.processBlock (chunkLeft.data(), chunkStereo ? chunkRight.data() : nullptr, n);
        finishChunk (left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr, n);
    }

    endRender();
}

Waveform SynthVoice::waveformFromParameter (float value) noexcept
{
    return static_cast<Waveform> (std::clamp (roundedInt (value), 0, 4));
}

double SynthVoice::tunedFrequency (double baseFrequency, double ratio) const noexcept
{
    return std::clamp (baseFrequency * ratio, 0.0, 0.49 * sampleRate);
}

double SynthVoice::tuningRatio (int octave, int semitone, float fineCents) noexcept
{
    return std::pow (2.0, ((double) fineCents + 1200.0 * octave + 100.0 * semitone) / 1200.0);
}

double SynthVoice::pitchBendRatio (int pitchWheel) noexcept
{
    return std::pow (2.0, ((pitchWheel - 8192) / 8192.0 * 2.0) / 12.0);
}

} // namespace morvantis
