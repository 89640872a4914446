// Scala scales and keyboard maps: the pitches they play (measured from the rendered spectrum),
// the keys they silence, their limits, their bad files, and how the tuning is kept with a project.

#include "AllocationCounter.h"
#include "TestHelpers.h"
#include "fuzz/SeedReplay.h"
#include "fuzz/TuningCheck.h"

#include "core/Tuning.h"
#include "presets/PresetFile.h"

#include <cmath>
#include <map>

namespace morvantis::test
{
namespace
{
constexpr double middleC = 261.62556530059862;

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

Tuning tuningOf (const juce::String& scl, const juce::String& kbm = {})
{
    juce::String error;
    auto tuning = Tuning::make ("test.scl", bytesOf (scl), kbm.isEmpty() ? juce::String() : juce::String ("test.kbm"), bytesOf (kbm), error);
    EXPECT_TRUE (tuning.has_value()) << error;
    return tuning ? *tuning : Tuning {};
}

juce::String equalSteps (int steps, const juce::String& period, const juce::String& description = "equal steps")
{
    const auto periodCents = period.containsChar ('/') ? 1200.0 * std::log2 (period.upToFirstOccurrenceOf ("/", false, false).getDoubleValue()
                                                                             / period.fromFirstOccurrenceOf ("/", false, false).getDoubleValue())
                                                       : period.getDoubleValue();
    juce::String text ("! generated\n" + description + "\n " + juce::String (steps) + "\n!\n");
    for (int step = 1; step < steps; ++step)
        text << juce::String (periodCents * step / steps, 6) << "\n";
    return text + period + "\n";
}

double cents (double a, double b)
{
    return 1200.0 * std::log2 (a / b);
}

/** A plain sine from oscillator 1, nothing else, no reverb: its spectral peak is its pitch. */
struct TunedHarness : ProcessorHarness
{
    TunedHarness()
    {
        for (const auto& [id, value] : { std::pair { "osc1Wave", 0.0f }, { "osc2Level", 0.0f }, { "subLevel", 0.0f }, { "noiseLevel", 0.0f },
                                         { "filterCutoff", 20000.0f }, { "reverbMix", 0.0f }, { "osc1Unison", 1.0f }, { "glide", 0.0f } })
            set (id, value);
        prepareAgain();
    }

    /** The key's pitch in Hz, held for half a second; 0 for a key that stays silent. */
    double pitchOf (int key)
    {
        const auto audio = render (24000, { noteOn (0, key), noteOff (23000, key) });
        render (9600);
        if (isSilent (audio, 0, audio.getNumSamples()))
            return 0.0;
        return spectralPeakHz (audio, 0, 4000, 16384, sampleRate);
    }
};
} // namespace

// With no scale, nothing changed: the sound is bit for bit what standard tuning gives (the
// engine comparison tests hold that to the reference voice). A 12-tone equal scale plays the
// same pitches within 0.01 cent; going back to standard is standard again, to the bit.
TEST (Tuning, StandardTuningIsUnchangedAndATwelveToneScaleMatchesIt)
{
    const auto twelve = tuningOf (equalSteps (12, "2/1"));
    for (int key = 0; key < 128; ++key)
        EXPECT_NEAR (cents (twelve.table.hz[(size_t) key], juce::MidiMessage::getMidiNoteInHertz (key, 440.0)), 0.0,
                     juce::MidiMessage::getMidiNoteInHertz (key, 440.0) < TuningTable::highestHz ? 0.01 : 1.0e9) << key;

    const std::vector<TimedEvent> chord { noteOn (0, 45), noteOn (100, 60), noteOn (200, 81), noteOff (20000, 45), noteOff (20000, 60),
                                          noteOff (20000, 81) };
    TunedHarness standard, tuned, backToStandard;
    tuned.processor.setTuning (twelve);
    backToStandard.processor.setTuning (twelve);
    backToStandard.render (512);
    backToStandard.processor.setTuning (std::nullopt);
    EXPECT_EQ (backToStandard.processor.getTuning(), nullptr);
    standard.render (512);
    tuned.render (512);

    const auto plain = standard.render (24000, chord), withScale = tuned.render (24000, chord), after = backToStandard.render (24000, chord);
    float largest = 0.0f;
    for (int i = 0; i < plain.getNumSamples(); ++i)
    {
        ASSERT_EQ (plain.getSample (0, i), after.getSample (0, i)) << i;
        largest = std::max (largest, std::abs (plain.getSample (0, i) - withScale.getSample (0, i)));
    }
    EXPECT_LT (largest, 1.0e-4f) << "the same pitches within 0.01 cent play the same sound";
}

// Pitches measured from the sound, to a cent: equal temperaments, a just scale of ratios with
// a bare integer and a cents line, a scale whose period is not an octave, and one of no notes.
TEST (Tuning, ScalesPlayTheirPitches)
{
    const juce::String just ("! just.scl\n"
                             "Just major, with a cents line\n"
                             " 7\n"
                             "!\n"
                             "9/8\n"
                             "5/4   major third\n"
                             "4/3\n"
                             "3/2\n"
                             "  5/3\n"
                             "1088.268715 cents\n"
                             "2\n");
    struct Case { const char* name; juce::String scl; int key; double expectedHz; };
    const std::vector<Case> cases {
        { "19-tone equal", equalSteps (19, "2/1"), 60, middleC },
        { "19-tone equal", equalSteps (19, "2/1"), 61, middleC * std::exp2 (1.0 / 19.0) },
        { "19-tone equal", equalSteps (19, "2/1"), 79, middleC * 2.0 },
        { "19-tone equal", equalSteps (19, "2/1"), 50, middleC * std::exp2 (-10.0 / 19.0) },
        { "just", just, 62, middleC * 5.0 / 4.0 },
        { "just", just, 64, middleC * 3.0 / 2.0 },
        { "just", just, 66, middleC * std::exp2 (1088.268715 / 1200.0) },
        { "just", just, 67, middleC * 2.0 },
        { "just", just, 59, middleC * 15.0 / 16.0 },
        { "3/1 in 13", equalSteps (13, "3/1"), 73, middleC * 3.0 },
        { "3/1 in 13", equalSteps (13, "3/1"), 66, middleC * std::pow (3.0, 6.0 / 13.0) },
        { "no notes", "one pitch\n0\n", 48, middleC },
        { "no notes", "one pitch\n0\n", 90, middleC },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ", key " + juce::String (c.key));
        TunedHarness harness;
        harness.processor.setTuning (tuningOf (c.scl));
        EXPECT_NEAR (cents (harness.pitchOf (c.key), c.expectedHz), 0.0, 1.0);
    }

    // The non-octave scale: key 73 sounds three times key 60, measured.
    TunedHarness harness;
    harness.processor.setTuning (tuningOf (equalSteps (13, "3/1")));
    EXPECT_NEAR (cents (harness.pitchOf (73), 3.0 * harness.pitchOf (60)), 0.0, 1.0);
}

// Keyboard maps: a reference of A4 = 432 Hz, keys mapped to x (silent, their note-offs
// harmless), and a map that plays the keyboard backwards.
TEST (Tuning, KeyboardMapsPlaceDegreesOnKeys)
{
    const auto twelve = equalSteps (12, "2/1");
    const juce::String a432 ("! a432.kbm\n12\n0\n127\n60\n69\n432.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    const juce::String holes ("12\r\n0\r\n127\r\n60\r\n60\r\n261.6255653\r\n12\r\n0\r\nx\r\n2\r\nx\r\n4\r\n5\r\nX\r\n7\r\nx\r\n9\r\nx\r\n11\r\n");
    const juce::String backwards ("! one octave upside down: key 60 stays, each key up goes a step down\n12\n60\n71\n60\n60\n261.6255653\n12\n"
                                  "12\n11\n10\n9\n8\n7\n6\n5\n4\n3\n2\n1\n");
    struct Case { const char* name; juce::String kbm; int key; double expectedHz; };
    const std::vector<Case> cases {
        { "A4 = 432", a432, 69, 432.0 },
        { "A4 = 432", a432, 60, 432.0 * std::exp2 (-9.0 / 12.0) },
        { "A4 = 432", a432, 93, 1728.0 },
        { "holes", holes, 60, middleC },
        { "holes", holes, 64, middleC * std::exp2 (4.0 / 12.0) },
        { "holes", holes, 61, 0.0 },
        { "holes", holes, 73, 0.0 },
        { "holes", holes, 46, 0.0 },
        { "backwards", backwards, 60, middleC },
        { "backwards", backwards, 61, middleC * std::exp2 (-1.0 / 12.0) },
        { "backwards", backwards, 71, middleC * std::exp2 (-11.0 / 12.0) },
        { "backwards", backwards, 72, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ", key " + juce::String (c.key));
        TunedHarness harness;
        harness.processor.setTuning (tuningOf (twelve, c.kbm));
        const auto pitch = harness.pitchOf (c.key);
        if (c.expectedHz == 0.0)
            EXPECT_EQ (pitch, 0.0) << "a key mapped to x stays silent";
        else
            EXPECT_NEAR (cents (pitch, c.expectedHz), 0.0, 1.0);
    }

    // A silent key's note-off leaves the notes that sound alone.
    TunedHarness harness;
    harness.processor.setTuning (tuningOf (twelve, holes));
    const auto audio = harness.render (24000, { noteOn (0, 60), noteOn (10, 61), noteOff (2000, 61), noteOff (2000, 60 + 12 * 10) });
    EXPECT_GT (rmsDb (audio, 0, 20000, 4000), -40.0f) << "key 60 still sounds";
    EXPECT_NEAR (cents (spectralPeakHz (audio, 0, 4000, 16384, 48000.0), middleC), 0.0, 1.0);
}

// The oscillators' offsets stay relative to the tuned note; glide moves between tuned
// frequencies; and a new tuning reaches the next note, not the ones sounding.
TEST (Tuning, OffsetsGlideAndNotesSoundingFollowTheTuning)
{
    const auto nineteen = tuningOf (equalSteps (19, "2/1"));
    const auto step = std::exp2 (1.0 / 19.0);

    TunedHarness harness;
    harness.processor.setTuning (nineteen);
    harness.set ("osc1Octave", 1.0f);
    harness.set ("osc1Semitone", 7.0f);
    EXPECT_NEAR (cents (harness.pitchOf (61), middleC * step * 2.0 * std::exp2 (7.0 / 12.0)), 0.0, 1.0) << "octave and semitones on top";
    harness.set ("osc1Octave", 0.0f);
    harness.set ("osc1Semitone", 0.0f);

    // Bent up two semitones (the wheel's full range) from a tuned key.
    const auto bent = harness.render (24000, { pitchWheel (0, 16383), noteOn (10, 62) });
    harness.render (24000, { noteOff (0, 62), pitchWheel (0, 8192) });
    EXPECT_NEAR (cents (spectralPeakHz (bent, 0, 4000, 16384, 48000.0), middleC * step * step * std::exp2 (2.0 / 12.0)), 0.0, 1.0);

    // Glide from key 60 to key 63 ends on key 63's tuned pitch.
    harness.set ("glide", 0.05f);
    const auto glided = harness.render (36000, { noteOn (0, 60), noteOn (4800, 63), noteOff (35000, 60), noteOff (35000, 63) });
    harness.set ("glide", 0.0f);
    EXPECT_NEAR (cents (spectralPeakHz (glided, 0, 16000, 16384, 48000.0), middleC * std::pow (step, 3.0)), 0.0, 1.0);
    harness.render (24000);

    // A note held across a change of tuning keeps its pitch; the next note takes the new one.
    const auto held = harness.render (4800, { noteOn (0, 61) });
    juce::ignoreUnused (held);
    harness.processor.setTuning (std::nullopt);
    const auto after = harness.render (24000, { noteOn (20000, 40) });
    EXPECT_NEAR (cents (spectralPeakHz (after, 0, 0, 16384, 48000.0), middleC * step), 0.0, 1.0) << "the held note kept its pitch";
    harness.render (4800, { noteOff (0, 61), noteOff (0, 40) });
    harness.render (96000);
    EXPECT_NEAR (cents (harness.pitchOf (61), juce::MidiMessage::getMidiNoteInHertz (61)), 0.0, 1.0);
}

// Scales and maps that point far beyond hearing stay finite, inside the base range, and every
// oscillator below Nyquist, whatever is stacked on top.
TEST (Tuning, ExtremeMapsStayFiniteAndBelowNyquist)
{
    const juce::String wide ("! extreme\nwide\n3\n-99999.0\n99999.0\n100000.5\n");
    const juce::String reach ("1\n0\n127\n0\n127\n19999.0\n1\n1\n");
    const juce::String tiny ("1\n0\n127\n127\n0\n0.0001\n1\n1\n");
    for (const auto& kbm : { juce::String(), reach, tiny })
    {
        SCOPED_TRACE (kbm);
        const auto tuning = tuningOf (wide, kbm);
        for (int key = 0; key < 128; ++key)
            if (tuning.table.sounds[(size_t) key])
            {
                EXPECT_TRUE (std::isfinite (tuning.table.hz[(size_t) key]));
                EXPECT_GE (tuning.table.hz[(size_t) key], TuningTable::lowestHz);
                EXPECT_LE (tuning.table.hz[(size_t) key], TuningTable::highestHz);
            }

        ProcessorHarness harness (44100.0, 512);
        for (const auto& [id, value] : { std::pair { "osc1Octave", 2.0f }, { "osc1Semitone", 12.0f }, { "osc1Fine", 100.0f }, { "osc1Unison", 4.0f },
                                         { "osc1Detune", 100.0f }, { "osc2Octave", 2.0f }, { "subLevel", 1.0f } })
            harness.set (id, value);
        harness.processor.setTuning (tuning);
        std::vector<TimedEvent> events { pitchWheel (0, 16383) };
        for (int key = 0; key < 128; ++key)
            events.push_back (noteOn (key * 20, key));
        const auto audio = harness.render (8192, events);
        EXPECT_TRUE (allFinite (audio));
        EXPECT_TRUE (harness.finiteBeforeClipper());
    }
}

// Every bad file is refused whole, with one line naming the file, the line and what is wrong.
TEST (Tuning, BadFilesAreRefusedWithTheFileTheLineAndWhatIsWrong)
{
    const auto twelve = equalSteps (12, "2/1");
    struct Case { juce::String scl, kbm; const char* mentions; };
    const std::vector<Case> cases {
        { "ratio zero\n2\n3/0\n2/1\n", {}, "test.scl: line 3: the ratio 3/0 has a zero or negative part" },
        { "ratio negative\n2\n-3/2\n2/1\n", {}, "test.scl: line 3: the ratio -3/2 has a zero or negative part" },
        { "zero\n1\n0\n", {}, "test.scl: line 3: the ratio 0 has a zero" },
        { "words\n2\nfifth\n2/1\n", {}, "test.scl: line 3: \"fifth\" is not a pitch" },
        { "two dots\n2\n701.9.5\n2/1\n", {}, "line 3: \"701.9.5\" is not a pitch in cents" },
        { "short\n3\n9/8\n! a comment is no pitch\n5/4\n", {}, "test.scl: line 6: the scale says 3 notes but has only 2" },
        { "many\n1025\n", {}, "test.scl: line 2: 1025 notes, more than the 1024" },
        { "count\nseven\n", {}, "test.scl: line 2: \"seven\" is not a number of notes" },
        { "! only comments\n", {}, "test.scl: line 2: the description line is missing" },
        { "", {}, "test.scl: line 1: the description line is missing" },
        { "no count\n", {}, "test.scl: line 2: the number of notes is missing" },
        { "unison period\n2\n3/2\n1/1\n", {}, "test.scl: line 4: the last degree (the period) must be above 1/1" },
        { "falling period\n1\n-100.0\n", {}, "test.scl: line 3: the last degree (the period) must be above 1/1" },
        { twelve, "12\n0\n127\n60\n", "test.kbm: line 5: the reference note is missing" },
        { twelve, "12\n0\n127\n60\n69\n", "test.kbm: line 6: the reference frequency is missing" },
        { twelve, "12\n0\n128\n60\n69\n440\n12\n", "test.kbm: line 3: the last note to retune \"128\"" },
        { twelve, "12\n-1\n127\n60\n69\n440\n12\n", "test.kbm: line 2: the first note to retune \"-1\"" },
        { twelve, "0\n100\n20\n60\n69\n440\n12\n", "test.kbm: line 2: the first note to retune (100) is after the last (20)" },
        { twelve, "0\n0\n127\n60\n69\n0\n12\n", "test.kbm: line 6: the reference frequency \"0\" is not a positive number" },
        { twelve, "0\n0\n127\n60\n69\n-440\n12\n", "line 6: the reference frequency \"-440\"" },
        { twelve, "0\n0\n127\n60\n69\ninf\n12\n", "line 6: the reference frequency \"inf\"" },
        { twelve, "0\n0\n127\n60\n69\n1e999\n12\n", "line 6: the reference frequency \"1e999\"" },
        { twelve, "0\n0\n127\n60\n69\n4.4e40000000000000\n12\n", "line 6: the reference frequency \"4.4e40000000000000\"" },
        { twelve, "0\n0\n127\n60\n69\n+-440\n12\n", "line 6: the reference frequency \"+-440\"" },
        { "exponent\n1\n215.e0400000000000\n", {}, "test.scl: line 3: \"215.e0400000000000\" is not a pitch in cents" },
        { twelve, "3\n0\n127\n60\n69\n440\n12\n0\n4\n", "test.kbm: line 10: the map has 3 entries but only 2 are given" },
        { twelve, "2\n0\n127\n60\n69\n440\n12\n0\nseven\n", "test.kbm: line 9: map entry \"seven\" is neither a scale degree nor x" },
        { twelve, "2\n0\n127\n60\n69\n440\n12\n0\n13\n", "test.kbm with test.scl: the keyboard map plays degree 13, beyond the 12-note scale" },
        { twelve, "1\n0\n127\n60\n69\n440\n13\n0\n", "formal octave is degree 13, beyond the 12-note scale" },
        { twelve, "2\n0\n127\n60\n61\n440\n12\n0\nx\n", "reference note 61 plays no scale degree" },
        { twelve, "x\n", "test.kbm: line 1: the map size \"x\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scl.substring (0, 40) + " / " + c.kbm.substring (0, 40));
        juce::String error;
        EXPECT_FALSE (Tuning::make ("test.scl", bytesOf (c.scl), c.kbm.isEmpty() ? juce::String() : juce::String ("test.kbm"), bytesOf (c.kbm), error));
        EXPECT_TRUE (error.contains (c.mentions)) << error;
        EXPECT_FALSE (error.containsChar ('\n')) << error;
    }

    // Bytes that are not text.
    const char notText[] = "bad\n1\n2/1 \xff\xfe\n";
    juce::String error;
    EXPECT_FALSE (Tuning::make ("odd.scl", juce::MemoryBlock (notText, sizeof (notText) - 1), {}, {}, error));
    EXPECT_EQ (error, juce::String ("odd.scl: it is not a text file (ASCII or UTF-8)"));

    // A file over 1 MB is not read at all; a refused file leaves the tuning as it was.
    juce::TemporaryFile big (".scl");
    ASSERT_TRUE (big.getFile().replaceWithText ("big\n1\n2/1\n" + juce::String::repeatedString ("!\n", 600000)));
    MorvantisSynthAudioProcessor processor (false);
    const auto before = tuningOf (equalSteps (19, "2/1"));
    processor.setTuning (before);
    EXPECT_FALSE (processor.loadScale (big.getFile(), error));
    EXPECT_TRUE (error.contains ("larger than") && error.contains (big.getFile().getFileName())) << error;
    juce::TemporaryFile badMap (".kbm");
    ASSERT_TRUE (badMap.getFile().replaceWithText ("1\n0\n127\n60\n69\n440\n12\n40\n"));
    EXPECT_FALSE (processor.loadKeyboardMap (badMap.getFile(), error));
    EXPECT_TRUE (error.contains ("beyond the 19-note scale")) << error;
    ASSERT_NE (processor.getTuning(), nullptr);
    EXPECT_EQ (processor.getTuning()->scaleBytes, before.scaleBytes);
    EXPECT_FALSE (processor.getTuning()->hasKeyboardMap());
}

// The tuning travels with the project, every byte of its files; a block without one restores
// standard tuning; a standard block is what it always was; a bad one is ignored. Presets and
// programs leave the tuning alone.
TEST (TuningState, RoundTripsOldBlocksAndPresets)
{
    // CRLF, a DOS end-of-file mark and another control character: all kept.
    const juce::String scl ("! odd.scl\r\nOdd \x01 one\r\n2\r\n3/2\r\n2/1\r\n\x1a");
    const juce::String kbm ("! odd.kbm\n0\n0\n127\n60\n69\n440.0\n0\n");
    const auto odd = tuningOf (scl, kbm);

    TunedHarness source;
    const auto standardBlock = [&] { juce::MemoryBlock b; source.processor.getStateInformation (b); return b; }();
    source.set ("filterCutoff", 700.0f);
    source.processor.setTuning (odd);
    juce::MemoryBlock tunedBlock;
    source.processor.getStateInformation (tunedBlock);

    TunedHarness target;
    ASSERT_TRUE (target.processor.restoreState (tunedBlock.getData(), (int) tunedBlock.getSize()));
    const auto restored = target.processor.getTuning();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->scaleBytes, bytesOf (scl));
    EXPECT_EQ (restored->keyboardMapBytes, bytesOf (kbm));
    EXPECT_EQ (restored->scaleName, juce::String ("test.scl"));
    EXPECT_EQ (restored->keyboardMapName, juce::String ("test.kbm"));
    EXPECT_EQ (restored->table.hz, odd.table.hz);
    EXPECT_NEAR (cents (target.pitchOf (70), 440.0 * 4.0 / 3.0), 0.0, 1.0) << "A4 = 440 on a fifth, the period a step above";

    // Programs and presets are sounds: the tuning stays.
    target.processor.setCurrentProgram (9);
    juce::String error;
    const auto presetText = PresetFile::fromState (target.processor.getValueTreeState(), "Tuned", "User").toText();
    EXPECT_FALSE (presetText.contains ("Tuning")) << "a preset never carries the tuning";
    const auto preset = PresetFile::parse (presetText.toRawUTF8(), presetText.getNumBytesAsUTF8(), error);
    ASSERT_TRUE (preset) << error;
    target.processor.loadPreset (*preset);
    EXPECT_EQ (target.processor.getTuning(), restored);

    // A block from before tunings (or saved in standard tuning) restores standard tuning.
    ASSERT_TRUE (target.processor.restoreState (standardBlock.getData(), (int) standardBlock.getSize()));
    EXPECT_EQ (target.processor.getTuning(), nullptr);
    juce::MemoryBlock again;
    target.processor.getStateInformation (again);
    EXPECT_EQ (again, standardBlock) << "standard tuning adds nothing to the block";

    // A tuning that cannot be used: standard tuning, and the parameters still restore.
    auto xml = juce::AudioProcessor::getXmlFromBinary (tunedBlock.getData(), (int) tunedBlock.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName ("Tuning"), nullptr);
    xml->getChildByName ("Tuning")->setAttribute ("scale", juce::Base64::toBase64 ("bad\n1\n1/2\n"));
    juce::MemoryBlock bad;
    juce::AudioProcessor::copyXmlToBinary (*xml, bad);
    target.processor.setTuning (odd);
    testing::internal::CaptureStderr();
    ASSERT_TRUE (target.processor.restoreState (bad.getData(), (int) bad.getSize()));
    EXPECT_NE (testing::internal::GetCapturedStderr().find ("tuning"), std::string::npos);
    EXPECT_EQ (target.processor.getTuning(), nullptr);
    EXPECT_FLOAT_EQ (target.get ("filterCutoff"), 700.0f);
}

// Changing the tuning while the audio runs: the table arrives whole, nothing allocates there.
TEST (TuningState, ChangingTheTuningWhileRenderingNeverAllocates)
{
    ProcessorHarness harness (48000.0, 256);
    const Tuning tunings[] { tuningOf (equalSteps (19, "2/1")), tuningOf (equalSteps (13, "3/1")),
                             tuningOf (equalSteps (12, "2/1"), "12\n0\n127\n60\n69\n432\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n") };
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    size_t allocations = 0;
    for (int block = 0; block < 600; ++block)
    {
        if (block % 5 == 0)
            harness.processor.setTuning (block % 20 == 15 ? std::optional<Tuning>() : std::optional<Tuning> (tunings[(size_t) (block / 5) % 3]));
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 30 + block % 70, (juce::uint8) 100), block % 256);
        midi.addEvent (juce::MidiMessage::noteOff (1, 30 + (block + 50) % 70), (block * 7) % 256);
        ScopedAllocationCounter counter;
        harness.processor.processBlock (buffer, midi);
        allocations += counter.count();
        ASSERT_TRUE (allFinite (buffer));
    }
    EXPECT_EQ (allocations, 0u);
}

// The tuning fuzzer's seeds and past findings, held to the fuzzer's own rules.
TEST (TuningState, EverySeedAndFindingOfTheFuzzerReadsAsExpected)
{
    const std::map<juce::String, bool> accepted {
        { "19-edo.bin", true }, { "just-with-map.bin", true }, { "bohlen-pierce.bin", true }, { "one-pitch.bin", true },
        { "x-keys.bin", true }, { "zero-ratio.bin", false }, { "short-map.bin", false }, { "degree-beyond.bin", false },
        { "finding-long-exponent.bin", false }, // a pitch with an exponent: once read (and overflowed) by JUCE's number reader
    };
    MorvantisSynthAudioProcessor processor (false);
    processor.prepareToPlay (48000.0, 256);
    fuzz::replaySeeds ("tuning", accepted, [&] (const uint8_t* data, size_t size) { return fuzz::readTuningAndCheck (processor, data, size); });
}

} // namespace morvantis::test
