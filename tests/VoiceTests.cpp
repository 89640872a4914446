/*
 * Drives one SynthVoice directly, outside the processor's engine, on the parameters of a real
 * MorvantisSynthAudioProcessor, and checks tuning, glide, drive, filter clamping, envelope stages,
 * velocity and waveform selection. The fixture writes parameters into the processor's state with
 * set, prepares the voice (which must come before startNote, since an unprepared voice stays
 * inactive), then renders in blocks of at most 512 samples into a cleared buffer. The envelope
 * tests later in the file drive either a bare voice or a ProcessorHarness, re-preparing at a new
 * rate or sending a second release, and time how long the voice stays active.
 */
#include "TestHelpers.h"

#include "synth/SynthVoice.h"

#include <cmath>

namespace morvantis::test
{
namespace
{
/** One voice on the parameters of a real processor, rendered on its own. */
struct VoiceFixture : ::testing::Test
{
    // Owns the parameter state that the voice reads, so values written through set reach the voice
    // without any other wiring.
    MorvantisSynthAudioProcessor processor;
    // The second argument is the voice index; the velocity test shows that voices with different
    // indices start the same note at different phases.
    SynthVoice voice { processor.getParameterReferences(), 0 };
    // Kept in step with the last prepare call so that the spectral measurements use the rate the
    // voice runs at.
    double rate = 48000.0;

    void set (const juce::String& id, float value) { setRawParameter (processor.getValueTreeState(), id, value); }

    void prepare (double sampleRate = 48000.0)
    {
        rate = sampleRate;
        // The spec allows blocks of up to 512 samples on 2 channels, which is why render never
        // hands the voice more than 512 samples at once.
        voice.prepare ({ sampleRate, 512, 2 });
    }

    /** Only oscillator 1, a plain sine, no filter colour. */
    void pureSine()
    {
        // A value of 0 selects the sine, as WaveformChoiceRounding shows; osc1Level is left at its
        // default, so oscillator 1 keeps sounding.
        set ("osc1Wave", 0);
        set ("osc2Level", 0);
        set ("subLevel", 0);
        set ("noiseLevel", 0);
        set ("filterCutoff", 20000);
    }

    juce::AudioBuffer<float> render (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        // Cleared first so that only what the voice writes ends up in the returned buffer.
        buffer.clear();
        // For example, 24000 samples become 46 blocks of 512 and a last block of 448.
        for (int start = 0; start < numSamples; start += 512)
            voice.renderNextBlock (buffer, start, std::min (512, numSamples - start));
        return buffer;
    }
};

// A ratio of 2 gives 12 and 0.5 gives -12.
double semitones (double ratio) { return 12.0 * std::log2 (ratio); }
} // namespace

TEST_F (VoiceFixture, Note69SoundsAt440HzWithSubOctavesBelow)
{
    pureSine();
    prepare();
    voice.startNote (1, 69, 1.0f, 8192, 1);
    auto buffer = render (24000);
    // The 16384-sample window starts at sample 4000, past the note's onset; the peak must lie
    // within 0.5 Hz.
    EXPECT_NEAR (spectralPeakHz (buffer, 0, 4000, 16384, rate), 440.0, 0.5);

    set ("osc1Level", 0);
    set ("subLevel", 1);
    // Sub octave choice 0 is one octave below note 69 (220 Hz) and choice 1 is two octaves below
    // (110 Hz).
    for (auto [octaveChoice, expected] : { std::pair { 0.0f, 220.0 }, std::pair { 1.0f, 110.0 } })
    {
        SCOPED_TRACE (expected);
        set ("subOctave", octaveChoice);
        // The sub ignores oscillator 1's offsets.
        set ("osc1Octave", 2);
        set ("osc1Semitone", 7);
        voice.startNote (1, 69, 1.0f, 8192, 2);
        // The longer 32768-sample window (4000 + 32768 fits inside 40000) gives finer frequency
        // resolution at these low pitches.
        buffer = render (40000);
        EXPECT_NEAR (spectralPeakHz (buffer, 0, 4000, 32768, rate), expected, 0.5);
    }
}

TEST_F (VoiceFixture, OscillatorTuningAndPitchWheel)
{
    pureSine();
    set ("osc1Octave", -1);
    set ("osc1Semitone", 7);
    set ("osc1Fine", 50);
    prepare();
    voice.startNote (1, 69, 1.0f, 8192, 1);
    auto buffer = render (24000);
    // Octave -1, semitone 7 and 50 cents add up to -4.5 semitones from 440 Hz.
    EXPECT_NEAR (semitones (spectralPeakHz (buffer, 0, 4000, 16384, rate) / 440.0), -12.0 + 7.0 + 0.5, 0.01);

    // The same sum in cents: -1200 + 700 + 50 = -450.
    EXPECT_DOUBLE_EQ (SynthVoice::tuningRatio (-1, 7, 50.0f), std::pow (2.0, -450.0 / 1200.0));
    EXPECT_DOUBLE_EQ (SynthVoice::pitchBendRatio (8192), 1.0);
    EXPECT_NEAR (semitones (SynthVoice::pitchBendRatio (0)), -2.0, 1.0e-12);
    // The range is ±2 semitones around the centre 8192; the top value 16383 is only 8191 steps
    // above it, giving 2 × 8191 / 8192 = 1.99976.
    EXPECT_NEAR (semitones (SynthVoice::pitchBendRatio (16383)), 1.99976, 1.0e-5);

    set ("osc1Octave", 0);
    set ("osc1Semitone", 0);
    set ("osc1Fine", 0);
    for (auto [wheel, expectedSemitones] : { std::pair { 0, -2.0 }, std::pair { 16383, 1.99976 }, std::pair { 8192, 0.0 } })
    {
        SCOPED_TRACE (wheel);
        // The wheel position given at note start sets the pitch from the first sample.
        voice.startNote (1, 69, 1.0f, wheel, 3);
        buffer = render (24000);
        EXPECT_NEAR (semitones (spectralPeakHz (buffer, 0, 4000, 16384, rate) / 440.0), expectedSemitones, 0.01);
    }

    // A wheel move during a note ramps over 20 ms rather than jumping.
    voice.startNote (1, 69, 1.0f, 8192, 4);
    render (1000);
    voice.pitchWheelMoved (16383);
    EXPECT_EQ (voice.getPitchWheelPosition(), 16383);
    buffer = render (24000);
    // The measurement starts 4000 samples after the move, well past the 960-sample (20 ms) ramp,
    // so only the settled pitch is measured.
    EXPECT_NEAR (semitones (spectralPeakHz (buffer, 0, 4000, 16384, rate) / 440.0), 1.99976, 0.01);
    voice.pitchWheelMoved (-500);
    // A negative position is clamped to 0.
    EXPECT_EQ (voice.getPitchWheelPosition(), 0);
}

TEST_F (VoiceFixture, GlidesOnlyWhenTakingOverASoundingVoice)
{
    // At 48 kHz the test expects halfway at 12000 samples and arrival by 24000, which means a
    // glide of 0.5 s.
    set ("glide", 0.5f);
    prepare();

    voice.startNote (1, 60, 1.0f, 8192, 1);
    // A fresh voice has nothing to glide from, so its frequency is set straight to note 60.
    EXPECT_DOUBLE_EQ (voice.getCurrentFrequency(), juce::MidiMessage::getMidiNoteInHertz (60));

    render (4800);
    voice.startNote (1, 72, 1.0f, 8192, 2);
    const auto from = juce::MidiMessage::getMidiNoteInHertz (60);
    const auto to = juce::MidiMessage::getMidiNoteInHertz (72);
    // The voice is still sounding, so it keeps its current frequency and only its target moves to
    // note 72.
    EXPECT_DOUBLE_EQ (voice.getCurrentFrequency(), from);
    EXPECT_DOUBLE_EQ (voice.getFrequencyTarget(), to);

    // Exponential in frequency: halfway through the time is halfway in pitch.
    render (12000);
    // 12000 samples is 0.25 s, half the glide, so the pitch has covered 6 of the 12 semitones.
    EXPECT_NEAR (semitones (voice.getCurrentFrequency() / from), 6.0, 0.01);
    render (12000);
    EXPECT_NEAR (voice.getCurrentFrequency(), to, 1.0e-6);

    // A voice whose note has ended starts its next note in place, without a glide.
    voice.stopImmediately();
    voice.startNote (1, 48, 1.0f, 8192, 3);
    // After stopImmediately the voice no longer counts as sounding, so it jumps to the new note.
    EXPECT_DOUBLE_EQ (voice.getCurrentFrequency(), juce::MidiMessage::getMidiNoteInHertz (48));

    set ("glide", 0.0f);
    // The voice is sounding, but a glide of 0 jumps straight to the new note.
    voice.startNote (1, 84, 1.0f, 8192, 4);
    EXPECT_DOUBLE_EQ (voice.getCurrentFrequency(), juce::MidiMessage::getMidiNoteInHertz (84));
}

TEST_F (VoiceFixture, DriveSaturatesLoudSignalsAndKeepsQuietOnesAtTheirLevel)
{
    pureSine();
    set ("ampAttack", 0.001f);
    set ("ampSustain", 1.0f);
    prepare();

    // Restarts the note at 220 Hz on each call, stores the RMS of the analysed stretch in rms, and
    // returns the magnitude of the third harmonic divided by that of the fundamental.
    const auto harmonicRatio = [this] (float level, float driveDb, float& rms)
    {
        set ("osc1Level", level);
        set ("filterDrive", driveDb);
        voice.startNote (1, 57, 1.0f, 8192, 1); // 220 Hz
        const auto buffer = render (24000);
        rms = buffer.getRMSLevel (0, 4000, 16384);

        // Energy of the third harmonic against the fundamental, by correlation.
        double fundamental[2] {}, third[2] {};
        const auto* x = buffer.getReadPointer (0, 4000);
        for (int i = 0; i < 16384; ++i)
        {
            // Hard-coded to 48000, which matches the rate of the prepare call above.
            const auto t = 2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0;
            fundamental[0] += x[i] * std::cos (t);
            fundamental[1] += x[i] * std::sin (t);
            third[0] += x[i] * std::cos (3.0 * t);
            third[1] += x[i] * std::sin (3.0 * t);
        }
        return std::hypot (third[0], third[1]) / std::hypot (fundamental[0], fundamental[1]);
    };

    float quietClean = 0, quietDriven = 0, loudClean = 0, loudDriven = 0;
    harmonicRatio (0.01f, 0.0f, quietClean);
    harmonicRatio (0.01f, 18.0f, quietDriven);
    // At level 0.01, 18 dB of drive leaves the RMS within 0.1 dB, so the drive adds no make-up
    // gain to quiet signals.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (quietDriven / quietClean), 0.0f, 0.1f);

    const auto clean = harmonicRatio (1.0f, 0.0f, loudClean);
    const auto driven = harmonicRatio (1.0f, 18.0f, loudDriven);
    // At full level the drive must raise the third-harmonic ratio more than fourfold and above
    // 0.1.
    EXPECT_GT (driven, clean * 4.0);
    EXPECT_GT (driven, 0.1);
}

TEST_F (VoiceFixture, CutoffIsKeptBelowNyquist)
{
    // At 22050 Hz a 20 kHz cutoff lies beyond Nyquist; the voice uses 0.45 x rate instead.
    pureSine();
    // Value 1 is the saw, whose harmonics reach up to Nyquist.
    set ("osc1Wave", 1);
    set ("filterCutoff", 20000);
    prepare (22050.0);
    voice.startNote (1, 60, 1.0f, 8192, 1);
    const auto clamped = render (8192);
    EXPECT_TRUE (allFinite (clamped));

    // 0.45 × 22050 = 9922.5 Hz; matching the clamped render sample by sample shows that 20000 Hz
    // was replaced by this cutoff.
    set ("filterCutoff", 0.45f * 22050.0f);
    voice.startNote (1, 60, 1.0f, 8192, 2);
    const auto atLimit = render (8192);
    for (int i = 0; i < 8192; ++i)
        ASSERT_NEAR (clamped.getSample (0, i), atLimit.getSample (0, i), 1.0e-4f) << i;
}

TEST_F (VoiceFixture, ReleaseEndingMidBlockLeavesSilenceAndFreesTheVoice)
{
    // At 48 kHz, 0.005 s is 240 samples.
    set ("ampRelease", 0.005f); // 240 samples at 48 kHz
    prepare();
    voice.startNote (1, 60, 1.0f, 8192, 1);
    render (4800);
    voice.noteReleased (false);
    // A released voice stays active until its release stage ends.
    EXPECT_TRUE (voice.active);

    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    voice.renderNextBlock (buffer, 0, 1024);
    EXPECT_GT (buffer.getMagnitude (0, 0, 100), 0.0f);
    // After the 240-sample release the block must be exactly zero from sample 300 to its end (300
    // + 724 = 1024).
    EXPECT_TRUE (isSilent (buffer, 300, 724, 0.0f));
    EXPECT_FALSE (voice.active);

    // An inactive voice, an empty stretch or an unprepared voice adds nothing.
    buffer.clear();
    voice.renderNextBlock (buffer, 0, 1024);
    voice.startNote (1, 60, 1.0f, 8192, 2);
    // The note started above gets a zero-length block, so the buffer cleared at 515 must stay all
    // zero.
    voice.renderNextBlock (buffer, 0, 0);
    EXPECT_TRUE (isSilent (buffer, 0, 1024, 0.0f));

    SynthVoice unprepared (processor.getParameterReferences(), 1);
    unprepared.startNote (1, 60, 1.0f, 8192, 1);
    // startNote has no effect on a voice that was never prepared.
    EXPECT_FALSE (unprepared.active);
    unprepared.renderNextBlock (buffer, 0, 1024);
    EXPECT_TRUE (isSilent (buffer, 0, 1024, 0.0f));
}

TEST_F (VoiceFixture, PedalHoldsAReleasedNoteUntilReleaseSustain)
{
    set ("ampRelease", 0.005f);
    prepare();
    voice.startNote (1, 60, 1.0f, 8192, 1);
    render (2400);

    // With the key still down the note keeps sustaining.
    voice.releaseSustain(); // key still down: ignored
    render (2400);
    EXPECT_TRUE (voice.active);

    // With the pedal flag set, the key counts as released but the note keeps sounding.
    voice.noteReleased (true);
    EXPECT_FALSE (voice.isKeyHeld());
    const auto held = render (9600);
    EXPECT_TRUE (voice.active);
    // Measured from sample 8000, far past the 240-sample release, the note is still above -40 dB.
    EXPECT_GT (rmsDb (held, 0, 8000, 1600), -40.0f);

    voice.releaseSustain();
    // Once the pedal lets go, 2400 samples is ten times the release length, so the voice must be
    // inactive by the end.
    render (2400);
    EXPECT_FALSE (voice.active);
}

TEST_F (VoiceFixture, VelocityScalesLevelAndVoicesDifferByIndex)
{
    prepare();
    voice.startNote (1, 60, 1.0f, 8192, 1);
    const auto loud = render (9600);
    voice.startNote (1, 60, 0.5f, 8192, 2);
    const auto soft = render (9600);
    // 20 log10(0.5) = -6.02 dB, so the level is linear in velocity.
    EXPECT_NEAR (rmsDb (soft, 0, 4800, 4800) - rmsDb (loud, 0, 4800, 4800), -6.02f, 0.1f);

    voice.startNote (1, 60, 3.0f, 8192, 3);
    // A velocity of 3 is clamped to 1, and channel 40 to 16.
    EXPECT_EQ (voice.getVelocity(), 1.0f);
    voice.startNote (40, 60, 1.0f, 8192, 3);
    EXPECT_EQ (voice.currentChannel, 16);

    // Same note on two voices: different phases, so different samples.
    SynthVoice other (processor.getParameterReferences(), 5);
    other.prepare ({ 48000.0, 512, 2 });
    voice.startNote (1, 60, 1.0f, 8192, 4);
    other.startNote (1, 60, 1.0f, 8192, 5);
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    a.clear();
    b.clear();
    voice.renderNextBlock (a, 0, 512);
    other.renderNextBlock (b, 0, 512);
    float difference = 0.0f;
    for (int i = 0; i < 512; ++i)
        difference = std::max (difference, std::abs (a.getSample (0, i) - b.getSample (0, i)));
    EXPECT_GT (difference, 1.0e-3f);
}

TEST_F (VoiceFixture, ReleaseFadesOverTheReleaseTimeWhateverTheSustain)
{
    // Released during the decay, far above a sustain of 0 or nearly 0: the fade
    // must still take about the release time, without a click or a hanging note.
    for (float sustain : { 0.0f, 0.001f, 0.5f })
    {
        SCOPED_TRACE (sustain);
        // These are set again on every pass, before prepare, and each pass starts a new note.
        set ("ampAttack", 0.001f);
        set ("ampDecay", 5.0f);
        set ("ampSustain", sustain);
        set ("ampRelease", 0.1f);
        set ("osc1Wave", 0);
        prepare();
        voice.startNote (1, 57, 1.0f, 8192, 1);
        // 50 ms into a 5 s decay, the level is still far above any of the sustain values.
        render (2400);
        voice.noteReleased (false);
        voice.noteReleased (false); // an all-notes-off right after the key: the same fade

        const auto tail = render (9600);
        // No step between neighbouring samples may exceed 0.1, which rules out a click when the
        // fade starts.
        EXPECT_LT (largestStep (tail, 0, 9600), 0.1f);
        // Halfway through the 100 ms (4800-sample) release the tone must still be audible.
        EXPECT_GT (tail.getMagnitude (0, 2400, 240), 0.05f);
        // From sample 4900 on, just past the release time, the output must be exactly zero, so the
        // note does not hang.
        EXPECT_TRUE (isSilent (tail, 4900, 4700, 0.0f));
        EXPECT_FALSE (voice.active);
    }
}

namespace
{
/** Seconds from now until the last voice has finished, rendering in small blocks. */
double secondsUntilSilent (ProcessorHarness& harness, double limitSeconds = 30.0)
{
    auto& engine = harness.processor.getEngine();
    int64_t samples = 0;
    // Stops at the limit if the voices never fall silent, and the result is always a whole number
    // of blocks.
    while (engine.getNumActiveVoices() > 0 && (double) samples < limitSeconds * harness.sampleRate)
    {
        harness.render (harness.blockSize);
        samples += harness.blockSize;
    }
    return (double) samples / harness.sampleRate;
}

} // namespace

// A voice that goes on at a new sample rate keeps its release's length in seconds. (Through
// the processor a new rate fades the notes out instead: see ProcessorTests.)
TEST (Envelope, ReleaseKeepsItsLengthInSecondsWhenTheSampleRateChanges)
{
    struct Case { double from, to; bool switchDuringRelease; };
    // Each rate pair is tried twice: switching during the release, and switching before the
    // note-off.
    const Case cases[] { { 48000.0, 96000.0, true }, { 96000.0, 48000.0, true },
                         { 48000.0, 96000.0, false }, { 96000.0, 48000.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " -> " + juce::String (c.to) + (c.switchDuringRelease ? " in the release" : " in the sustain"));
        MorvantisSynthAudioProcessor processor;
        auto& state = processor.getValueTreeState();
        for (auto [id, value] : { std::pair { "ampAttack", 0.001f }, { "ampDecay", 0.001f }, { "ampSustain", 0.8f }, { "ampRelease", 1.0f } })
            setRawParameter (state, id, value);

        SynthVoice voice (processor.getParameterReferences(), 0);
        auto rate = c.from;
        voice.prepare ({ rate, 64, 2 });
        juce::AudioBuffer<float> buffer (2, 64);
        // Reads rate by reference, so each call uses the current rate; it stops early once the
        // voice turns inactive.
        const auto play = [&] (double seconds)
        {
            for (int done = 0; done < (int) (seconds * rate) && voice.active; done += 64)
            {
                buffer.clear();
                voice.renderNextBlock (buffer, 0, 64);
            }
        };

        voice.startNote (1, 60, 0.8f, 8192, 1);
        // 0.2 s is long enough for the 1 ms attack and decay to settle on the 0.8 sustain.
        play (0.2);
        double released = 0.0;
        if (c.switchDuringRelease)
        {
            voice.noteReleased (false);
            play (0.3);
            // The 0.3 s already spent releasing at the old rate counts towards the 1 s total.
            released = 0.3;
            rate = c.to;
            voice.prepare ({ rate, 64, 2 });
        }
        else
        {
            rate = c.to;
            voice.prepare ({ rate, 64, 2 });
            voice.noteReleased (false);
        }

        int64_t samples = 0;
        // Samples are counted at the new rate and capped at 5 s, so the total release must come
        // out within 5 ms of 1 s.
        while (voice.active && samples < (int64_t) (5 * rate))
        {
            buffer.clear();
            voice.renderNextBlock (buffer, 0, 64);
            samples += 64;
        }
        EXPECT_NEAR (released + (double) samples / rate, 1.0, 0.005);
    }
}

TEST (Envelope, ASecondNoteOffFadesAfreshFromTheCurrentLevel)
{
    // Released at 0.8, the level is 0.4 half a second later; a second release from
    // there takes the whole release time again.
    struct Case { const char* name; std::vector<TimedEvent> secondRelease; };
    const std::vector<Case> cases {
        { "all notes off", { controller (0, 123, 0) } },
        { "a pedal cycle", { controller (0, 64, 127), controller (0, 64, 0) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHarness harness (48000.0, 64);
        harness.set ("ampAttack", 0.001f);
        harness.set ("ampDecay", 0.001f);
        harness.set ("ampSustain", 0.8f);
        harness.set ("ampRelease", 1.0f);

        harness.render (9600, { noteOn (0, 60) });
        // 24000 samples is 0.5 s into the release, when the level has fallen halfway.
        harness.render (24000, { noteOff (0, 60) });
        harness.render (64, c.secondRelease);
        // The expected time is a full second from the second release, less the 64 samples already
        // rendered in its block, rather than the 0.5 s that remained of the first fade.
        EXPECT_NEAR (secondsUntilSilent (harness), 1.0 - 64 / 48000.0, 0.005);
    }
}

TEST (SynthVoice, WaveformChoiceRounding)
{
    struct Case { float value; Waveform expected; };
    const Case cases[] {
        { -3.0f, Waveform::sine }, { 0.49f, Waveform::sine }, { 0.5f, Waveform::saw },
        { 2.0f, Waveform::square }, { 3.4f, Waveform::triangle }, { 3.5f, Waveform::pulse }, { 9.0f, Waveform::pulse },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SynthVoice::waveformFromParameter (c.value), c.expected) << c.value;
}

} // namespace morvantis::test
