/*
 * Renders one voice. Two unison oscillator banks, a sub and noise, each times its smoothed level,
 * are summed into a mix, driven through tanh saturation, then handed with filter coefficients and
 * an envelope gain to FilterLanes, which filters and writes them beside other voices. For each
 * stretch, readControls steps every smoother once per sample into a Stretch, and the add
 * functions, filterCoefficientsMove and amplitude build what render passes on. finishRender stops
 * the note once its envelope or steal fade has ended. startNote does nothing until prepare has
 * run.
 */
#include "synth/SynthVoice.h"

#include "synth/SoundKernels.h"

#include <algorithm>
#include <cmath>

namespace morvantis
{
namespace
{
// std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundedInt (float value) noexcept
{
    return (int) std::round (value);
}

// The ramp of every control smoother; glide sets its own.
constexpr double smoothingSeconds = 0.02;

/** A smoother's values for the next stretch: one value while it holds still (nothing stepped
    per sample), or one per sample while it ramps. */
template <typename Smoother, typename T>
ControlValues<T> valuesOf (Smoother& smoother, T* storage, int numSamples) noexcept
{
    // Held: only storage[0] is written and the smoother is not stepped.
    if (! smoother.isSmoothing())
    {
        storage[0] = (T) smoother.getTargetValue();
        return { storage, true };
    }

    for (int i = 0; i < numSamples; ++i)
        storage[i] = (T) smoother.getNextValue();
    return { storage, false };
}

// Only a level held at exactly 0 counts; a ramp down to 0 still renders.
bool heldAtZero (const ControlValues<float>& level) noexcept
{
    return level.held && level[0] == 0.0f;
}

// A single voice of unison stays centred whatever the spread; a spread that is ramping counts even
// when it is near 0.
bool spreadsAcrossChannels (int unison, const ControlValues<float>& spread) noexcept
{
    return unison > 1 && ! (spread.held && spread[0] == 0.0f);
}

/** mix += source x level, both channels. */
void addScaled (const float* sourceLeft, const float* sourceRight, const ControlValues<float>& level,
                float* mixLeft, float* mixRight, int numSamples) noexcept
{
    // A held level is one gain for the whole stretch; otherwise each sample has its own.
    if (level.held)
    {
        const auto g = level[0];
        for (int i = 0; i < numSamples; ++i)
        {
            mixLeft[i] += sourceLeft[i] * g;
            mixRight[i] += sourceRight[i] * g;
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        mixLeft[i] += sourceLeft[i] * level.values[i];
        mixRight[i] += sourceRight[i] * level.values[i];
    }
}
} // namespace

/** Every control of the voice over one stretch. */
struct SynthVoice::Stretch
{
    /** What an oscillator reads: its frequency in Hz, detune in cents, spread, pulse width and level. */
    struct Source
    {
        ControlValues<double> frequency;
        ControlValues<float> detune, spread, level;
        const float* pulseWidth;
    };

    Source osc1, osc2, sub;
    ControlValues<float> noiseLevel, noiseSpread, drive, cutoff, resonance;

    // Where the values live; only as much of each is filled as the stretch needs.
    double base[stretchLength], frequencies[3][stretchLength];
    float values[14][stretchLength];
};

// Each voice index gives a different starting noise state.
SynthVoice::SynthVoice (const ParameterReferences& parameters, int index)
    : parameterRefs (&parameters),
      voiceIndex (index),
      noise ((uint32_t) index * 7919u + 1831565813u)
{
}

void SynthVoice::prepare (const juce::dsp::ProcessSpec& spec)
{
    // The same rate again changes nothing, so a sounding note goes on undisturbed.
    if (prepared && spec.sampleRate == sampleRate)
        return;

    const auto firstTime = ! prepared;
    sampleRate = spec.sampleRate;
    osc1.prepare (sampleRate);
    osc2.prepare (sampleRate);
    subOsc.prepare (sampleRate);
    ampEnvelope.setSampleRate (sampleRate); // a release under way keeps its length in seconds

    // Always two channels: a mono host still gets the left half of a stereo voice. A note
    // that goes on at the new rate keeps its filter's state.
    if (firstTime)
        filter.prepare (spec.sampleRate);
    else
        filter.setSampleRate (spec.sampleRate);
    // -1 matches no clamped cutoff or resonance, so the next applyFilterSettings sets both at the
    // new rate.
    appliedCutoff = -1.0f;
    appliedResonance = -1.0f;

    // 48000 x 0.02 gives 960 steps.
    const auto rampSteps = (int) std::floor (sampleRate * smoothingSeconds);
    // No frequency ramp until startNote sets the glide.
    frequencySmoother.reset (0);
    for (auto* smoother : { &pitchBendSmoother, &osc1RatioSmoother, &osc2RatioSmoother, &subRatioSmoother })
        smoother->reset (rampSteps);
    for (auto* smoother : { &osc1LevelSmoother, &osc2LevelSmoother, &subLevelSmoother, &noiseLevelSmoother,
                            &osc1PulseWidthSmoother, &osc2PulseWidthSmoother, &osc1DetuneSmoother, &osc2DetuneSmoother,
                            &osc1SpreadSmoother, &osc2SpreadSmoother, &noiseSpreadSmoother, &resonanceSmoother, &driveSmoother })
        smoother->reset (rampSteps);
    cutoffSmoother.reset (rampSteps);

    // Sets every target; the lines below then place the controls at those targets, so nothing
    // ramps from its default.
    readParameters();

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
    // The drive is kept as a gain: 0 dB gives 1, 6 dB about 2.
    driveSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (readRaw (p.filterDrive)));
    // The tuning ratios jump to the targets readParameters just set.
    for (auto* smoother : { &osc1RatioSmoother, &osc2RatioSmoother, &subRatioSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());

    prepared = true;
}

void SynthVoice::readParameters() noexcept
{
    const auto& p = *parameterRefs;

    applyEnvelopeSettings();

    osc1LevelSmoother.setTargetValue (readRaw (p.osc1Level));
    osc2LevelSmoother.setTargetValue (readRaw (p.osc2Level));
    subLevelSmoother.setTargetValue (readRaw (p.subLevel));
    noiseLevelSmoother.setTargetValue (readRaw (p.noiseLevel));

    // The powers are worked out again only when what they are made of changes: a render call
    // comes with every MIDI event, so while the wheel moves there are many.
    const auto retune = [] (CachedPower& cached, float octave, float semitone, float fine, FrequencySmoother& smoother)
    {
        const std::array<float, 3> key { octave, semitone, fine };
        if (key != cached.key)
        {
            cached.key = key;
            cached.value = tuningRatio (roundedInt (octave), roundedInt (semitone), fine);
        }
        smoother.setTargetValue (cached.value);
    };
    retune (tuning1, readRaw (p.osc1Octave), readRaw (p.osc1Semitone), readRaw (p.osc1Fine), osc1RatioSmoother);
    retune (tuning2, readRaw (p.osc2Octave), readRaw (p.osc2Semitone), readRaw (p.osc2Fine), osc2RatioSmoother);
    // One octave down (0.5) below 0.5 on the parameter, two octaves down (0.25) from 0.5.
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
    const auto driveDb = readRaw (p.filterDrive);
    // The cache is keyed on the dB value alone, in its first key slot.
    if (driveDb != driveGain.key[0])
    {
        driveGain.key[0] = driveDb;
        driveGain.value = juce::Decibels::decibelsToGain (driveDb);
    }
    driveSmoother.setTargetValue ((float) driveGain.value);

    using FilterType = StateVariableFilter::Type;
    constexpr FilterType filterTypes[] { FilterType::lowpass, FilterType::highpass, FilterType::bandpass };
    // Rounded and clamped to 0..2: low-pass, high-pass, band-pass.
    filter.setType (filterTypes[std::clamp (roundedInt (readRaw (p.filterType)), 0, 2)]);

    wave1 = waveformFromParameter (readRaw (p.osc1Wave));
    wave2 = waveformFromParameter (readRaw (p.osc2Wave));
    subWave = readRaw (p.subWave) >= 0.5f ? Waveform::square : Waveform::sine;
    unison1 = roundedInt (readRaw (p.osc1Unison));
    unison2 = roundedInt (readRaw (p.osc2Unison));
}

void SynthVoice::applyEnvelopeSettings() noexcept
{
    const auto& p = *parameterRefs;
    const AmpEnvelope::Parameters wanted { readRaw (p.ampAttack), readRaw (p.ampDecay), readRaw (p.ampSustain), readRaw (p.ampRelease) };

    // The envelope is given new settings only when one of the four values differs from what it
    // last got.
    if (wanted != appliedEnvelope)
    {
        ampEnvelope.setParameters (wanted);
        appliedEnvelope = wanted;
    }
}

void SynthVoice::startNote (int channel, int note, float newVelocity, int pitchWheel, uint64_t timestamp, double tunedHz) noexcept
{
    if (! prepared)
        return;

    // An idle voice, or one whose envelope has ended, never glides into the new note.
    const auto wasIdle = ! active || ! ampEnvelope.isActive();

    currentChannel = std::clamp (channel, 1, 16);
    currentNote = note;
    velocity = std::clamp (newVelocity, 0.0f, 1.0f);
    noteTimestamp = timestamp;
    active = true;
    keyHeld = true;

    const auto target = tunedHz > 0.0 ? tunedHz : juce::MidiMessage::getMidiNoteInHertz (note, 440.0);
    const auto glideSeconds = readRaw (parameterRefs->glide);

    // Settling on the previous target means a new glide starts from the last
    // note's pitch, not from wherever an unfinished glide had got to.
    frequencySmoother.reset ((int) std::floor (sampleRate * (double) glideSeconds));
    const auto previous = frequencySmoother.getCurrentValue();

    // Jumps straight to the pitch when the voice was idle, glide is 0 or less, or the last value
    // is not a positive finite number; otherwise it glides, over 4800 steps for 0.1 s at 48 kHz.
    if (wasIdle || glideSeconds <= 0.0f || ! (previous > 0.0 && std::isfinite (previous)))
        frequencySmoother.setCurrentAndTargetValue (target);
    else
        frequencySmoother.setTargetValue (target);

    // Clamped to the 14-bit wheel range. A new note takes the bend at once, without a ramp.
    pitchWheelPosition = std::clamp (pitchWheel, 0, 16383);
    pitchBendSmoother.setCurrentAndTargetValue (pitchBendRatio (pitchWheelPosition));

    // Start phases depend on voice and note, so stacked notes do not start in phase: voice 2, note
    // 60 gives osc1 0.142 + 0.78 = 0.922.
    osc1.reset ((float) (voiceIndex * 0.071 + note * 0.013));
    osc2.reset ((float) (voiceIndex * 0.113 + note * 0.019));
    subOsc.reset (0.0f);
    noise.reset (((uint32_t) note * 131u) ^ 0x9E3779B9u ^ ((uint32_t) voiceIndex * 8191u));
    // A fresh seed has nothing to catch up.
    noiseSamplesUnheard = 0;

    filter.reset();
    // Both channel states are cleared, so they match again and a mono patch runs one channel.
    filterChannelsMatch = true;

    // The envelope is reset, then readParameters applies the current settings before noteOn starts
    // the attack.
    ampEnvelope.reset();
    fadeSamplesLeft = -1;
    readParameters();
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

    // With the pedal down only keyHeld clears, and releaseSustain ends the note later. An envelope
    // that has already ended is left alone.
    if (sustainPedalDown || ! ampEnvelope.isActive())
        return;

    // A second note-off (all-notes-off after the key, say) fades afresh from the
    // current level over the current release time.
    applyEnvelopeSettings();
    ampEnvelope.noteOff();
}

void SynthVoice::releaseSustain() noexcept
{
    // Only a voice still sounding whose key is up is released when the pedal lifts.
    if (active && ! keyHeld && ampEnvelope.isActive())
    {
        applyEnvelopeSettings();
        ampEnvelope.noteOff();
    }
}

void SynthVoice::fadeOut (int numSamples) noexcept
{
    // At least one sample, so nextFadeGain never divides by zero.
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

// Oscillator, filter and noise state are left alone; clearState also resets those.
void SynthVoice::stopImmediately() noexcept
{
    ampEnvelope.reset();
    fadeSamplesLeft = -1;
    active = false;
    keyHeld = false;
}

void SynthVoice::clearState() noexcept
{
    stopImmediately();
    filter.reset();
    filterChannelsMatch = true;
    osc1.reset (0.0f);
    osc2.reset (0.0f);
    subOsc.reset (0.0f);
    // 440 Hz and a bend of 1 are finite values that hasFiniteState accepts.
    frequencySmoother.setCurrentAndTargetValue (440.0);
    pitchBendSmoother.setCurrentAndTargetValue (1.0);
    appliedCutoff = appliedResonance = -1.0f;

    // Every control settled where the parameters put it.
    readParameters();
    for (auto* smoother : { &osc1RatioSmoother, &osc2RatioSmoother, &subRatioSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    for (auto* smoother : { &osc1LevelSmoother, &osc2LevelSmoother, &subLevelSmoother, &noiseLevelSmoother,
                            &osc1PulseWidthSmoother, &osc2PulseWidthSmoother, &osc1DetuneSmoother, &osc2DetuneSmoother,
                            &osc1SpreadSmoother, &osc2SpreadSmoother, &noiseSpreadSmoother, &resonanceSmoother, &driveSmoother })
        smoother->setCurrentAndTargetValue (smoother->getTargetValue());
    cutoffSmoother.setCurrentAndTargetValue (cutoffSmoother.getTargetValue());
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

bool SynthVoice::hearsNoise() noexcept
{
    // Noise counts as heard while its level ramps or targets anything but 0.
    const auto heard = noiseLevelSmoother.isSmoothing() || noiseLevelSmoother.getTargetValue() != 0.0f;

    // The sequence moves on as if it had been heard all along, in one jump.
    if (heard && noiseSamplesUnheard > 0)
    {
        // Catching up here rather than in addNoise lets takeNoiseSteps read the current state.
        noise.skip (noiseSamplesUnheard);
        noiseSamplesUnheard = 0;
    }
    return heard;
}

void SynthVoice::readControls (Stretch& s, int n) noexcept
{
    // Every control, each smoother stepped exactly once per sample whatever is heard.
    const auto baseHolds = ! frequencySmoother.isSmoothing() && ! pitchBendSmoother.isSmoothing();
    if (baseHolds)
        s.base[0] = frequencySmoother.getTargetValue() * pitchBendSmoother.getTargetValue();
    else
        for (int i = 0; i < n; ++i)
            s.base[i] = frequencySmoother.getNextValue() * pitchBendSmoother.getNextValue();

    // Four cases: base and ratio both held give one value; a held ratio over a moving base gives
    // one value per sample; a moving ratio is stepped once per sample over base[0] or base[i].
    // Each result is clamped by tunedFrequency.
    const auto tuned = [&] (FrequencySmoother& ratio, double* out) -> ControlValues<double>
    {
        if (! ratio.isSmoothing())
        {
            const auto r = ratio.getTargetValue();
            if (baseHolds)
            {
                out[0] = tunedFrequency (s.base[0], r);
                return { out, true };
            }
            for (int i = 0; i < n; ++i)
                out[i] = tunedFrequency (s.base[i], r);
            return { out, false };
        }
        for (int i = 0; i < n; ++i)
            out[i] = tunedFrequency (s.base[baseHolds ? 0 : i], ratio.getNextValue());
        return { out, false };
    };
    s.osc1.frequency = tuned (osc1RatioSmoother, s.frequencies[0]);
    s.osc2.frequency = tuned (osc2RatioSmoother, s.frequencies[1]);
    s.sub.frequency = tuned (subRatioSmoother, s.frequencies[2]);

    // Each control has its own row; rows 2 and 5 are the pulse widths.
    auto* values = s.values;
    s.osc1.detune = valuesOf (osc1DetuneSmoother, values[0], n);
    s.osc1.spread = valuesOf (osc1SpreadSmoother, values[1], n);
    const auto pulse1 = valuesOf (osc1PulseWidthSmoother, values[2], n);
    s.osc2.detune = valuesOf (osc2DetuneSmoother, values[3], n);
    s.osc2.spread = valuesOf (osc2SpreadSmoother, values[4], n);
    const auto pulse2 = valuesOf (osc2PulseWidthSmoother, values[5], n);
    s.noiseSpread = valuesOf (noiseSpreadSmoother, values[6], n);
    s.osc1.level = valuesOf (osc1LevelSmoother, values[7], n);
    s.osc2.level = valuesOf (osc2LevelSmoother, values[8], n);
    s.sub.level = valuesOf (subLevelSmoother, values[9], n);
    s.noiseLevel = valuesOf (noiseLevelSmoother, values[10], n);
    s.drive = valuesOf (driveSmoother, values[11], n);
    s.cutoff = valuesOf (cutoffSmoother, values[12], n);
    s.resonance = valuesOf (resonanceSmoother, values[13], n);

    // The wave loops read a pulse width for every sample.
    if (pulse1.held)
        std::fill (values[2] + 1, values[2] + n, values[2][0]);
    if (pulse2.held)
        std::fill (values[5] + 1, values[5] + n, values[5][0]);
    s.osc1.pulseWidth = values[2];
    s.osc2.pulseWidth = values[5];

    // The sub is one centred copy of a plain wave.
    static constexpr float centred = 0.0f;
    // One 0.5 per sample of a stretch, since the wave loops read a width for every sample.
    static constexpr float halfWidth[stretchLength] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
        0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
        0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
        0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    s.sub.detune = { &centred, true };
    s.sub.spread = { &centred, true };
    s.sub.pulseWidth = halfWidth;
}

void SynthVoice::addOscillator (OscillatorBank& bank, Waveform waveform, int unison, const Stretch& stretch, int which,
                                float* left, float* right, int n) noexcept
{
    // which is 0 for osc1, 1 for osc2 and 2 for the sub.
    const auto& source = which == 0 ? stretch.osc1 : (which == 1 ? stretch.osc2 : stretch.sub);

    // Held at level 0 it is not rendered; its phases move on as if it were.
    if (heldAtZero (source.level))
    {
        // Advancing keeps the phases where they would have been, so raising the level later does
        // not jump.
        bank.advance (source.frequency, unison, source.detune, n);
        return;
    }

    float sourceLeft[stretchLength], sourceRight[stretchLength];
    bank.render ({ waveform, unison, source.frequency, source.detune, source.spread, source.pulseWidth }, sourceLeft, sourceRight, n);
    addScaled (sourceLeft, sourceRight, source.level, left, right, n);
}

void SynthVoice::addSub (const Stretch& stretch, float* left, float* right, int n) noexcept
{
    addOscillator (subOsc, subWave, 1, stretch, 2, left, right, n);
}

void SynthVoice::addNoise (const Stretch& stretch, float* left, float* right, int n) noexcept
{
    // Silent noise only counts its unheard samples and drops any steps taken for it.
    if (heldAtZero (stretch.noiseLevel))
    {
        noiseSamplesUnheard += n;
        noiseStepsReady = false;
        return;
    }

    float sourceLeft[stretchLength], sourceRight[stretchLength];
    // Ready when takeNoiseSteps ran this stretch: combine mixes the shared, left-only and
    // right-only steps by the spread.
    if (noiseStepsReady)
    {
        const auto* shared = noiseStepBuffers[0].data();
        const auto* leftOnly = noiseStepBuffers[1].data();
        const auto* rightOnly = noiseStepBuffers[2].data();
        for (int i = 0; i < n; ++i)
        {
            const auto sample = NoiseGenerator::combine (shared[i], leftOnly[i], rightOnly[i], stretch.noiseSpread[i]);
            sourceLeft[i] = sample.left;
            sourceRight[i] = sample.right;
        }
    }
    else
    {
        hearsNoise(); // catches the sequence up where nobody stepped it beside other voices
        for (int i = 0; i < n; ++i)
        {
            const auto sample = noise.process (stretch.noiseSpread[i]);
            sourceLeft[i] = sample.left;
            sourceRight[i] = sample.right;
        }
    }
    // Steps are used once; the next stretch needs new ones.
    noiseStepsReady = false;
    addScaled (sourceLeft, sourceRight, stretch.noiseLevel, left, right, n);
}

bool SynthVoice::filterCoefficientsMove (const Stretch& stretch, int n) noexcept
{
    // The cutoff is clamped between 20 Hz and 0.45 x rate, which is 21600 Hz at 48 kHz.
    const auto maxCutoff = 0.45f * (float) sampleRate;
    // Held coefficients go into the filter object, and false tells render to pass no moving
    // coefficients.
    if (stretch.cutoff.held && stretch.resonance.held)
    {
        applyFilterSettings (std::clamp (stretch.cutoff[0], 20.0f, maxCutoff), stretch.resonance[0]);
        return false;
    }

    // Copied into one array per control, one value per sample, for the kernel.
    float cutoffs[stretchLength], resonances[stretchLength];
    for (int i = 0; i < n; ++i)
    {
        cutoffs[i] = stretch.cutoff[i];
        resonances[i] = stretch.resonance[i];
    }
    // The per-sample coefficients go into the voice's moving arrays, which the lanes read in this
    // stretch; the filter object keeps its last settings.
    soundKernels().movingFilterCoefficients (cutoffs, resonances, 20.0f, maxCutoff, sampleRate,
                                             movingG.data(), movingGR.data(), movingH.data(), n);
    return true;
}

void SynthVoice::amplitude (int n) noexcept
{
    // The gain is envelope x velocity, then x the steal fade while fadeSamplesLeft is 0 or more
    // (-1 means no fade).
    ampEnvelope.render (gain.data(), n);
    for (int i = 0; i < n; ++i)
        gain[(size_t) i] *= velocity;
    if (fadeSamplesLeft >= 0)
        for (int i = 0; i < n; ++i)
            gain[(size_t) i] *= nextFadeGain();
}

void SynthVoice::render (FilterLanes& lanes, float* left, float* right, int n) noexcept
{
    Stretch stretch;
    readControls (stretch, n);

    // Which sources sound, and whether this stretch needs both channels of the filter.
    const auto stereoSources = (! heldAtZero (stretch.osc1.level) && spreadsAcrossChannels (unison1, stretch.osc1.spread))
                            || (! heldAtZero (stretch.osc2.level) && spreadsAcrossChannels (unison2, stretch.osc2.spread))
                            || (! heldAtZero (stretch.noiseLevel) && ! (stretch.noiseSpread.held && stretch.noiseSpread[0] == 0.0f));
    // Both filter channels run when there is a right output and either the sources differ or the
    // filter states have already parted.
    const auto stereo = right != nullptr && (stereoSources || ! filterChannelsMatch);

    // The sum of the sources, each times its level.
    auto* mixL = mixLeft.data();
    auto* mixR = mixRight.data();
    std::fill (mixL, mixL + n, 0.0f);
    std::fill (mixR, mixR + n, 0.0f);
    addOscillator (osc1, wave1, unison1, stretch, 0, mixL, mixR, n);
    addOscillator (osc2, wave2, unison2, stretch, 1, mixL, mixR, n);
    addSub (stretch, mixL, mixR, n);
    addNoise (stretch, mixL, mixR, n);
    // The sources are mono but the filter channels are not, so the right one gets the same mix.
    if (stereo && ! stereoSources)
        std::copy (mixL, mixL + n, mixR);

    // Drive: tanh (d x) / d, so quiet signals keep their level.
    const auto& kernels = soundKernels();
    // tanh(d x) / d with the drive held or per sample; the right channel is driven only when it
    // runs.
    kernels.saturate (mixL, stretch.drive.values, stretch.drive.held, n);
    if (stereo)
        kernels.saturate (mixR, stretch.drive.values, stretch.drive.held, n);

    // The filter, then the envelope times the velocity: in the lanes, beside other voices'.
    const FilterLanes::MovingCoefficients coefficients { movingG.data(), movingGR.data(), movingH.data() };
    // Worked out before lanes.add, which needs the moving arrays or null.
    const auto* moving = filterCoefficientsMove (stretch, n) ? &coefficients : nullptr;
    amplitude (n);

    if (! stereo)
    {
        // Mono: the left filter channel alone, written to both outputs.
        lanes.add (filter, 0, mixL, moving, gain.data(), left, right);
        return;
    }

    // Until now a mono patch kept only the left channel's state: the right one takes it over.
    if (filterChannelsMatch)
        filter.copyLeftStateToRight();
    // Once parted, the channels stay parted until startNote or clearState.
    if (stereoSources)
        filterChannelsMatch = false;
    lanes.add (filter, 0, mixL, moving, gain.data(), left, nullptr);
    lanes.add (filter, 1, mixR, moving, gain.data(), nullptr, right);
}

void SynthVoice::finishRender() noexcept
{
    // Stops the voice once its envelope has ended or its steal fade has reached 0; a fade still
    // under way keeps sounding.
    if (! ampEnvelope.isActive() || fadeSamplesLeft == 0)
    {
        ampEnvelope.reset();
        fadeSamplesLeft = -1;
        active = false;
        keyHeld = false;
    }
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // Renders this voice alone, in the same stretches as SynthEngine::renderVoices but with its
    // own FilterLanes and without takeNoiseSteps.
    if (! active || numSamples < 1 || ! prepared)
        return;

    readParameters();

    const auto numChannels = buffer.getNumChannels();
    auto* left = numChannels > 0 ? buffer.getWritePointer (0, startSample) : nullptr;
    auto* right = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    FilterLanes lanes;
    for (int done = 0; done < numSamples; done += stretchLength)
    {
        const auto n = std::min (stretchLength, numSamples - done);
        render (lanes, left != nullptr ? left + done : nullptr, right != nullptr ? right + done : nullptr, n);
        lanes.process (n);
    }

    finishRender();
}

bool SynthVoice::hasFiniteState() const noexcept
{
    const auto finite = [] (double value) { return std::isfinite (value); };
    // Checks the states that feed back from one sample or stretch to the next: filter, frequency,
    // bend, oscillator phases, cutoff and drive.
    return filter.hasFiniteState()
        && finite (frequencySmoother.getCurrentValue()) && finite (pitchBendSmoother.getCurrentValue())
        && osc1.hasFinitePhases() && osc2.hasFinitePhases() && subOsc.hasFinitePhases()
        && finite (cutoffSmoother.getCurrentValue()) && finite (driveSmoother.getCurrentValue());
}

Waveform SynthVoice::waveformFromParameter (float value) noexcept
{
    // Rounded and clamped to the indices 0..4.
    return static_cast<Waveform> (std::clamp (roundedInt (value), 0, 4));
}

double SynthVoice::tunedFrequency (double baseFrequency, double ratio) const noexcept
{
    // Never negative and never above 0.49 x rate, which is 23520 Hz at 48 kHz.
    return std::clamp (baseFrequency * ratio, 0.0, 0.49 * sampleRate);
}

double SynthVoice::tuningRatio (int octave, int semitone, float fineCents) noexcept
{
    // All in cents: octave -1, semitone 0, fine 0 gives 2^(-1200 / 1200) = 0.5.
    return std::pow (2.0, ((double) fineCents + 1200.0 * octave + 100.0 * semitone) / 1200.0);
}

double SynthVoice::pitchBendRatio (int pitchWheel) noexcept
{
    // Two semitones each way: 0 gives 2^(-2 / 12), about 0.8909; 8192 gives 1; 16383 about 1.1224.
    return std::pow (2.0, ((pitchWheel - 8192) / 8192.0 * 2.0) / 12.0);
}

} // namespace morvantis
