/*
 * Drives the command-line renderer in-process through runRenderCommand, capturing its stdout and
 * stderr, and checks what it writes. The WAV files are read back for format, length, pitch and
 * sample-exact equality, and saved state and preset files are reloaded into a fresh processor.
 * Each fixture test runs in its own scratch folder, created before the test and deleted after it.
 * Several tests pin the order in which settings apply: program, then state, then preset, then each
 * --set. Every failure must be one line on stderr with exit status 2, leaving no output file
 * behind. The MIDI-file reader's timing is compared with JUCE's own conversion, and every file in
 * the fuzzer's corpus is checked.
 */
#include "TestHelpers.h"
#include "fuzz/MidiFileCheck.h"

#include "core/MidiMap.h"
#include "presets/PresetLibrary.h"
#include "render/RenderCommand.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <sstream>

namespace morvantis::test
{
namespace
{
// Fixture whose folder takes the temporary file's unique path. folderHolder is declared first, so
// it exists when folder is initialised from it.
struct RenderCommand : ::testing::Test
{
    juce::TemporaryFile folderHolder;
    juce::File folder = folderHolder.getFile();
    std::ostringstream out, err;

    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // Empties both streams first, so each check sees only the output of this call.
    int run (juce::StringArray arguments)
    {
        out.str ({});
        err.str ({});
        return runRenderCommand (arguments, out, err);
    }

    juce::String path (const juce::String& name) const { return folder.getChildFile (name).getFullPathName(); }

    // The input stream's ownership passes to the reader, which deletes it if opening fails. The
    // result is null when the file is not a readable WAV.
    std::unique_ptr<juce::AudioFormatReader> open (const juce::String& name)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (juce::File (path (name)).createInputStream().release(), true));
    }

    // Reads every sample of the file into a float buffer. It expects the file to open, since the
    // reader is used without a null check.
    juce::AudioBuffer<float> read (const juce::String& name)
    {
        auto reader = open (name);
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }
};

// The old file is deleted first because a juce::FileOutputStream appends to an existing file. The
// file is written as format type 1.
void writeMidiFile (const juce::File& file, const juce::MidiFile& midi)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (midi.writeTo (stream, 1));
}
} // namespace

TEST_F (RenderCommand, ListsParametersAsTsv)
{
    ASSERT_EQ (run ({ "--list-params" }), 0);
    juce::StringArray lines;
    lines.addLines (juce::String (out.str()));
    lines.removeEmptyStrings();
    // One line per parameter. Each line holds index, id, name, type, minimum, maximum, default and
    // unit, tab-separated; the unit has a leading space, as in " Hz".
    ASSERT_EQ (lines.size(), 37);
    EXPECT_EQ (lines[0], "0\tosc1Wave\tOscillator 1 Wave\tchoice\t0\t4\t1\t");
    EXPECT_EQ (lines[24], "24\tfilterCutoff\tFilter Cutoff\tfloat\t20\t20000\t12500\t Hz");
    EXPECT_EQ (lines[36], "36\treverbMix\tSpace Mix\tfloat\t0\t0.85\t0.22\t");

    ASSERT_EQ (run ({ "--list-programs" }), 0);
    juce::StringArray programs;
    programs.addLines (juce::String (out.str()));
    programs.removeEmptyStrings();
    // One line per program, as index, a tab, then the program's name.
    ASSERT_EQ (programs.size(), 114);
    EXPECT_EQ (programs[0], "0\t01 Orbital Saw");
    EXPECT_EQ (programs[113], "113\t114 Quantum Mirage");
}

TEST_F (RenderCommand, RendersHeldNotesAtTheirPitchInTheRequestedFormat)
{
    // Leaves only oscillator 1's sine wave, with reverb off, so the spectral peak is the note's
    // own pitch.
    ASSERT_EQ (run ({ "--notes", "69", "--hold", "0.5", "--tail", "0.25", "--out", path ("a4.wav"),
                      "--set", "osc1Wave=0", "--set", "osc2Level=0", "--set", "subLevel=0", "--set", "reverbMix=0",
                      "--bits", "32f" }), 0)
        << err.str();

    auto reader = open ("a4.wav");
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    // The 0.5 s hold plus the 0.25 s tail is 0.75 s, or 36000 samples at the default 48 kHz.
    EXPECT_EQ (reader->lengthInSamples, 36000);
    reader.reset();

    const auto audio = read ("a4.wav");
    // Note 69 must peak within 0.5 Hz of 440 Hz.
    EXPECT_NEAR (spectralPeakHz (audio, 0, 2400, 16384, 48000.0), 440.0, 0.5);

    ASSERT_EQ (run ({ "--notes", "60,64,67", "--hold", "0.2", "--tail", "0.1", "--channels", "1", "--bits", "24",
                      "--rate", "44100", "--block", "67", "--velocity", "30", "--out", path ("mono.wav") }), 0)
        << err.str();
    reader = open ("mono.wav");
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    // The hold plus the tail is 0.3 s at 44100 Hz, or 13230 samples. An irregular block of 67 must
    // not change the length.
    EXPECT_EQ (reader->lengthInSamples, 13230);
}

TEST_F (RenderCommand, MidiFilesFollowTheirTempoMap)
{
    // 120 BPM for the first beat, then 60 BPM: beat 2 falls at 0.5 s + 1 s.
    juce::MidiMessageSequence tempo, notes;
    // 500000 µs per quarter is 120 BPM. After one quarter (960 ticks), 1000000 µs per quarter
    // gives 60 BPM.
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000).withTimeStamp (0));
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000).withTimeStamp (960));
    // The note starts at tick 1920, which is 0.5 s + 1 s = 1.5 s (sample 72000). It ends at tick
    // 2400, another half quarter or 0.5 s later, at 2.0 s.
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (1920));
    notes.addEvent (juce::MidiMessage::noteOff (1, 60).withTimeStamp (2400));
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (tempo);
    midi.addTrack (notes);
    writeMidiFile (folder.getChildFile ("tempo.mid"), midi);

    ASSERT_EQ (run ({ "--midi", path ("tempo.mid"), "--tail", "0.5", "--set", "reverbMix=0", "--out", path ("tempo.wav") }), 0)
        << err.str();
    const auto audio = read ("tempo.wav");
    EXPECT_EQ (audio.getNumSamples(), (int) (2.0 * 48000 + 0.5 * 48000));
    // With a threshold of 0, the audio must be exactly zero up to the note's start.
    EXPECT_TRUE (isSilent (audio, 0, 72000, 0.0f));
    // Checks the magnitude over the 100 samples starting at sample 72000.
    EXPECT_GT (audio.getMagnitude (0, 72000, 100), 0.0f);
}

TEST (MidiFileReading, TimesMatchJuceConversionAndTrackOrderIsKept)
{
    // JUCE's own tick-to-seconds conversion and merge are the oracle; the reader's own
    // is there to stay n log n on hostile files.
    juce::MidiMessageSequence tempo, notes, more;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000).withTimeStamp (0));
    tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (3, 4).withTimeStamp (0));
    // Tempo changes at odd ticks, interleaved with time signatures and with a second tempo change
    // placed in another track at tick 1920. The note ticks sit on, just before and just after each
    // change.
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (731234).withTimeStamp (700));
    tempo.addEvent (juce::MidiMessage::timeSignatureMetaEvent (7, 8).withTimeStamp (1111));
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (312345).withTimeStamp (1920));
    more.addEvent (juce::MidiMessage::tempoMetaEvent (1000001).withTimeStamp (1920));
    for (int tick : { 0, 1, 699, 700, 701, 1111, 1919, 1920, 1921, 5000, 123457 })
    {
        notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (tick));
        more.addEvent (juce::MidiMessage::noteOn (2, 61, (juce::uint8) 90).withTimeStamp (tick));
    }

    // Runs at 96, 960 and 32767 ticks per quarter, the last being the largest value a 15-bit
    // division field can hold.
    for (int ticksPerQuarter : { 96, 960, 32767 })
    {
        SCOPED_TRACE (ticksPerQuarter);
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (ticksPerQuarter);
        midi.addTrack (tempo);
        midi.addTrack (notes);
        midi.addTrack (more);
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (midi.writeTo (bytes, 1));

        juce::MidiMessageSequence events;
        juce::String error;
        ASSERT_TRUE (readMidiFileData (bytes.getData(), bytes.getDataSize(), 1.0e9, events, error)) << error;

        juce::MemoryInputStream in (bytes.getData(), bytes.getDataSize(), false);
        juce::MidiFile expectedFile;
        ASSERT_TRUE (expectedFile.readFrom (in, false));
        // Converts JUCE's own reading to seconds, then merges the tracks in file order to build
        // the expected sequence.
        expectedFile.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence expected;
        for (int track = 0; track < expectedFile.getNumTracks(); ++track)
            expected.addSequence (*expectedFile.getTrack (track), 0.0);

        ASSERT_EQ (events.getNumEvents(), expected.getNumEvents());
        for (int i = 0; i < events.getNumEvents(); ++i)
        {
            const auto& a = events.getEventPointer (i)->message;
            const auto& b = expected.getEventPointer (i)->message;
            // Timestamps must be exactly equal, not just close. Equal descriptions at each index
            // show that events sharing a time keep the same order.
            EXPECT_EQ (a.getTimeStamp(), b.getTimeStamp()) << i;
            EXPECT_EQ (a.getDescription(), b.getDescription()) << i;
        }
    }
}

TEST_F (RenderCommand, AFileRunningPastTheLongestRenderIsRefusedWithItsLength)
{
    // One note-on, then its note-off nine hours later: a damaged file, not a piece.
    juce::MidiMessageSequence notes;
    notes.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (0));
    // Nine hours at 192 ticks a second is 9 × 3600 × 192 = 6220800 ticks.
    notes.addEvent (juce::MidiMessage::noteOff (1, 60).withTimeStamp (9.0 * 3600 * 2 * 96));
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (96); // 120 BPM: 192 ticks a second
    midi.addTrack (notes);
    writeMidiFile (folder.getChildFile ("long.mid"), midi);

    // Refused with status 2. The message gives the file's length and names the option that raises
    // the limit.
    EXPECT_EQ (run ({ "--midi", path ("long.mid"), "--out", path ("long.wav") }), 2);
    EXPECT_TRUE (juce::String (err.str()).contains ("9 h 0 min 0 s")) << err.str();
    EXPECT_TRUE (juce::String (err.str()).contains ("--max-length")) << err.str();
    EXPECT_FALSE (juce::File (path ("long.wav")).exists());

    // A hold of 4000 s is refused the same way, and the message names --hold.
    EXPECT_EQ (run ({ "--notes", "60", "--hold", "4000", "--out", path ("long.wav") }), 2);
    EXPECT_TRUE (juce::String (err.str()).contains ("--hold")) << err.str();

    // The limit can be raised up to a day, and lowered.
    EXPECT_EQ (run ({ "--midi", path ("long.mid"), "--max-length", "100000", "--out", path ("long.wav") }), 2);
    EXPECT_TRUE (juce::String (err.str()).contains ("--max-length")) << err.str();
    // A limit of 2 s still allows a 0.1 s render.
    EXPECT_EQ (run ({ "--notes", "60", "--hold", "0.1", "--tail", "0", "--max-length", "2", "--out", path ("short.wav") }), 0) << err.str();
}

TEST_F (RenderCommand, ProgramsApplyBeforeStateAndSets)
{
    ASSERT_EQ (run ({ "--notes", "60", "--hold", "0.1", "--tail", "0", "--program", "23", "--set", "masterLevel=-6",
                      "--save-state", path ("p.state"), "--out", path ("p.wav") }), 0)
        << err.str();

    MorvantisSynthAudioProcessor expected;
    expected.setCurrentProgram (23);
    MorvantisSynthAudioProcessor processor;
    juce::MemoryBlock block;
    juce::File (path ("p.state")).loadFileAsData (block);
    ASSERT_TRUE (processor.restoreState (block.getData(), (int) block.getSize()));
    for (const auto* id : parameterIds)
    {
        // Every parameter must equal program 23's value, except masterLevel, which the --set
        // changed afterwards.
        const auto want = juce::String (id) == "masterLevel" ? -6.0f : expected.getValueTreeState().getRawParameterValue (id)->load();
        EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue (id)->load(), want) << id;
    }

    // Refuses a negative index, one past the last program (113), and a number that is not a whole
    // number.
    for (const char* bad : { "-1", "114", "2.5" })
    {
        EXPECT_EQ (run ({ "--notes", "60", "--program", bad, "--out", path ("bad.wav") }), 2) << bad;
        EXPECT_TRUE (juce::String (err.str()).contains ("--program")) << err.str();
    }
}

TEST_F (RenderCommand, StateFilesRoundTripAndSetsComeLast)
{
    // A state saved from --set values is loaded and saved again as b.state. The two files must be
    // byte-identical, and their renders sample-identical on channel 0.
    ASSERT_EQ (run ({ "--notes", "60", "--hold", "0.1", "--tail", "0", "--set", "filterCutoff=500", "--set", "osc1Wave=3",
                      "--save-state", path ("a.state"), "--out", path ("a.wav") }), 0)
        << err.str();
    ASSERT_EQ (run ({ "--notes", "60", "--hold", "0.1", "--tail", "0", "--state", path ("a.state"),
                      "--save-state", path ("b.state"), "--out", path ("b.wav") }), 0)
        << err.str();

    juce::MemoryBlock a, b;
    juce::File (path ("a.state")).loadFileAsData (a);
    juce::File (path ("b.state")).loadFileAsData (b);
    EXPECT_GT (a.getSize(), 0u);
    EXPECT_EQ (a, b);

    const auto first = read ("a.wav");
    const auto second = read ("b.wav");
    for (int i = 0; i < first.getNumSamples(); ++i)
        ASSERT_EQ (first.getSample (0, i), second.getSample (0, i));

    // A --set given after --state overrides filterCutoff, and the state's osc1Wave of 3 is kept.
    ASSERT_EQ (run ({ "--notes", "60", "--hold", "0.1", "--tail", "0", "--state", path ("a.state"), "--set", "filterCutoff=800",
                      "--save-state", path ("c.state"), "--out", path ("c.wav") }), 0);
    MorvantisSynthAudioProcessor processor;
    juce::MemoryBlock c;
    juce::File (path ("c.state")).loadFileAsData (c);
    ASSERT_TRUE (processor.restoreState (c.getData(), (int) c.getSize()));
    EXPECT_NEAR (processor.getParameterReferences().filterCutoff->load(), 800.0f, 0.01f);
    EXPECT_EQ (processor.getParameterReferences().osc1Wave->load(), 3.0f);
}

// --midi-map plays a file's controllers through the map, as a host would, over any map in a
// --state block; the user's default map is never read.
TEST_F (RenderCommand, MidiMapsMoveParametersFromTheFilesControllers)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100).withTimeStamp (0));
    // 17 CC 74 values on channel 2, falling from 127 by 7 per step to 15. They come every 120
    // ticks, starting at tick 60, while the note on channel 1 holds.
    for (int step = 0; step <= 16; ++step)
        track.addEvent (juce::MidiMessage::controllerEvent (2, 74, 127 - step * 7).withTimeStamp (120 * step + 60));
    track.addEvent (juce::MidiMessage::noteOff (1, 48).withTimeStamp (2400));
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (track);
    writeMidiFile (folder.getChildFile ("sweep.mid"), midi);

    // Maps CC 74 on channel 2 to the cutoff over 0.1 to 0.9. The second map listens on channel 3,
    // which the file never uses.
    juce::File (path ("cutoff.xml")).replaceWithText ("<MidiMap formatVersion=\"1\"><Control cc=\"74\" channel=\"2\" parameter=\"filterCutoff\" min=\"0.1\" max=\"0.9\"/></MidiMap>");
    juce::File (path ("elsewhere.xml")).replaceWithText ("<MidiMap formatVersion=\"1\"><Control cc=\"74\" channel=\"3\" parameter=\"filterCutoff\"/></MidiMap>");
    // A default map with no channel attribute is written here. If it were read, the plain render
    // would change.
    MidiMap::defaultFile().replaceWithText ("<MidiMap formatVersion=\"1\"><Control cc=\"74\" parameter=\"filterCutoff\"/></MidiMap>");

    const juce::StringArray common { "--midi", path ("sweep.mid"), "--tail", "0", "--set", "reverbMix=0", "--set", "filterResonance=0.6" };
    // Renders the shared arguments plus the extras as a 32-bit float WAV, then reads the file
    // back.
    const auto renderAs = [&] (const juce::String& name, juce::StringArray extra)
    {
        auto arguments = common;
        arguments.addArray (extra);
        arguments.addArray ({ "--bits", "32f", "--out", path (name) });
        EXPECT_EQ (run (arguments), 0) << err.str();
        return read (name);
    };
    // Equal only when the lengths match and every sample of channel 0 matches exactly.
    const auto same = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumSamples() != b.getNumSamples())
            return false;
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (0, i) != b.getSample (0, i))
                return false;
        return true;
    };

    const auto plain = renderAs ("plain.wav", {});
    const auto mapped = renderAs ("mapped.wav", { "--midi-map", path ("cutoff.xml"), "--save-state", path ("mapped.state") });
    const auto wrongChannel = renderAs ("wrong.wav", { "--midi-map", path ("elsewhere.xml") });
    EXPECT_FALSE (same (plain, mapped)) << "the controllers moved the cutoff";
    EXPECT_TRUE (same (plain, wrongChannel)) << "a map for another channel moves nothing, and the default map is not read";
    // The default map is removed once the renders that could have read it are done.
    MidiMap::defaultFile().deleteFile();

    // The map travels in the saved state, and --midi-map overrides it.
    EXPECT_TRUE (same (mapped, renderAs ("from-state.wav", { "--state", path ("mapped.state") })));
    // The state's map is replaced by the channel-3 map, so the result matches the plain render.
    EXPECT_TRUE (same (plain, renderAs ("overridden.wav", { "--state", path ("mapped.state"), "--midi-map", path ("elsewhere.xml") })));
}

// A MIDI map that cannot be used is one line on stderr and exit status 2, with nothing written.
TEST_F (RenderCommand, BadMidiMapsAreOneClearError)
{
    struct Case { const char* file; const char* text; const char* mentions; };
    // A null text means the file is never created, which tests a missing map. The other cases
    // cover a malformed document, a refused CC 64, an unknown parameter id, one CC mapped twice on
    // different channels, a max outside range and an empty file.
    const Case cases[] {
        { "missing.xml", nullptr, "missing.xml" },
        { "broken.xml", "<MidiMap formatVersion=\"1\"><Control cc=", "broken.xml: it is not a MIDI map" },
        { "pedal.xml", "<MidiMap><Control cc=\"64\" parameter=\"glide\"/></MidiMap>", "cc \"64\"" },
        { "unknown.xml", "<MidiMap><Control cc=\"7\" parameter=\"volume\"/></MidiMap>", "volume" },
        { "twice.xml", "<MidiMap><Control cc=\"7\" parameter=\"glide\"/><Control cc=\"7\" channel=\"4\" parameter=\"ampAttack\"/></MidiMap>", "mapped twice" },
        { "range.xml", "<MidiMap><Control cc=\"7\" parameter=\"glide\" max=\"2\"/></MidiMap>", "min and max" },
        { "empty.xml", "", "empty" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        if (c.text != nullptr)
            juce::File (path (c.file)).replaceWithText (c.text);
        EXPECT_EQ (run ({ "--notes", "60", "--midi-map", path (c.file), "--out", path ("out.wav") }), 2);
        const juce::String message (err.str());
        EXPECT_TRUE (message.startsWith ("morvantis-render: cannot use the MIDI map ")) << message;
        EXPECT_TRUE (message.contains (c.mentions)) << message;
        EXPECT_EQ (juce::StringArray::fromLines (message.trim()).size(), 1) << message;
        EXPECT_FALSE (juce::File (path ("out.wav")).exists());
    }
}

// --scale and --keyboard-map render in that tuning, over any tuning a --state block carries;
// a file that cannot be used is one line naming the file, the line and what is wrong.
TEST_F (RenderCommand, ScalesAndKeyboardMapsTuneTheRender)
{
    // A 19-tone Scala scale: a comment line, a description, the note count, 18 cent values and a
    // closing 2/1 octave.
    juce::String nineteen ("! 19-tone equal temperament\n19-EDO\n19\n");
    for (int step = 1; step < 19; ++step)
        nineteen << juce::String (1200.0 * step / 19.0, 6) << "\n";
    nineteen << "2/1\n";
    juce::File (path ("19.scl")).replaceWithText (nineteen);
    // In the Scala keyboard-map fields, this gives a linear mapping (size 0) over notes 0 to 127,
    // with middle note 60, reference note 69 at 432 Hz, and octave degree 0.
    juce::File (path ("a432.kbm")).replaceWithText ("0\n0\n127\n60\n69\n432\n0\n");
    // This scale declares 3 notes but lists only 2.
    juce::File (path ("gap.scl")).replaceWithText ("gap\n3\n9/8\n5/4\n");
    juce::File (path ("bad.kbm")).replaceWithText ("12\n0\n127\n60\n69\n-1\n12\n");

    // A single sine voice with the filter fully open and no reverb, so the spectral peak is the
    // note's pitch.
    const juce::StringArray sine { "--set", "osc1Wave=0", "--set", "osc2Level=0", "--set", "subLevel=0", "--set", "noiseLevel=0",
                                   "--set", "filterCutoff=20000", "--set", "reverbMix=0", "--set", "osc1Unison=1", "--hold", "0.5", "--tail", "0" };
    const auto pitchOf = [&] (const juce::String& name, juce::StringArray extra)
    {
        auto arguments = sine;
        arguments.addArray (extra);
        arguments.addArray ({ "--bits", "32f", "--out", path (name) });
        EXPECT_EQ (run (arguments), 0) << err.str();
        return spectralPeakHz (read (name), 0, 4000, 16384, 48000.0);
    };
    // Converts a frequency ratio to cents, where 1200 cents is one octave. Each pitch check allows
    // 1 cent.
    const auto cents = [] (double a, double b) { return 1200.0 * std::log2 (a / b); };

    // Note 61 is one 19-tone step above middle C (261.6255653 Hz), so it should sound at that
    // frequency × 2^(1/19).
    EXPECT_NEAR (cents (pitchOf ("a.wav", { "--notes", "61", "--scale", path ("19.scl"), "--save-state", path ("19.state") }),
                        261.6255653 * std::exp2 (1.0 / 19.0)), 0.0, 1.0);
    EXPECT_NEAR (cents (pitchOf ("b.wav", { "--notes", "69", "--scale", path ("19.scl"), "--keyboard-map", path ("a432.kbm") }), 432.0), 0.0, 1.0);
    EXPECT_NEAR (cents (pitchOf ("c.wav", { "--notes", "69", "--keyboard-map", path ("a432.kbm") }), 432.0), 0.0, 1.0)
        << "a keyboard map alone maps twelve-tone equal temperament";
    EXPECT_NEAR (cents (pitchOf ("d.wav", { "--notes", "61", "--state", path ("19.state") }), 261.6255653 * std::exp2 (1.0 / 19.0)), 0.0, 1.0)
        << "the tuning travels in the state";
    EXPECT_NEAR (cents (pitchOf ("e.wav", { "--notes", "69", "--state", path ("19.state"), "--keyboard-map", path ("a432.kbm") }), 432.0), 0.0, 1.0)
        << "the command line's tuning replaces the state's whole";

    struct Case { juce::StringArray arguments; const char* mentions; };
    const Case cases[] {
        { { "--scale", path ("missing.scl") }, "cannot use the scale " },
        { { "--scale", path ("gap.scl") }, "cannot use the scale gap.scl: line 5: the scale says 3 notes but has only 2" },
        { { "--scale", path ("19.scl"), "--keyboard-map", path ("bad.kbm") }, "cannot use the keyboard map bad.kbm: line 6: the reference frequency \"-1\"" },
        { { "--keyboard-map", path ("gap.scl") }, "cannot use the keyboard map gap.scl: line 1: the map size \"gap\"" },
    };
    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        arguments.addArray ({ "--notes", "60", "--out", path ("out.wav") });
        SCOPED_TRACE (arguments.joinIntoString (" "));
        EXPECT_EQ (run (arguments), 2);
        const juce::String message (err.str());
        EXPECT_TRUE (message.startsWith (juce::String ("morvantis-render: ") + c.mentions)) << message;
        EXPECT_EQ (juce::StringArray::fromLines (message.trim()).size(), 1) << message;
        EXPECT_FALSE (juce::File (path ("out.wav")).exists());
    }
}

// --preset loads a preset after --program and --state and before --set; --save-preset writes
// the final settings as one; --list-presets lists the user's folder.
TEST_F (RenderCommand, PresetsLoadInTheirPlaceSaveAndList)
{
    // A preset saved with no name or category options takes the file's name and the category
    // "User".
    ASSERT_EQ (run ({ "--notes", "60", "--hold", "0.1", "--tail", "0", "--program", "23", "--set", "reverbMix=0.5",
                      "--save-preset", path ("Deep Well.mvpreset"), "--out", path ("a.wav") }), 0)
        << err.str();
    juce::String error;
    const auto saved = PresetFile::load (juce::File (path ("Deep Well.mvpreset")), error);
    ASSERT_TRUE (saved.has_value()) << error;
    EXPECT_EQ (saved->name, "Deep Well") << "named after the file";
    EXPECT_EQ (saved->category, "User");

    // --preset wins over --program and --state whatever the order given, and --set over --preset.
    ASSERT_EQ (run ({ "--set", "filterCutoff=800", "--preset", path ("Deep Well.mvpreset"), "--program", "3", "--notes", "60",
                      "--hold", "0.1", "--tail", "0", "--save-preset", path ("b.mvpreset"), "--preset-name", "Bright Well",
                      "--preset-category", "Bass", "--out", path ("b.wav") }), 0)
        << err.str();
    const auto second = PresetFile::load (juce::File (path ("b.mvpreset")), error);
    ASSERT_TRUE (second.has_value()) << error;
    EXPECT_EQ (second->name, "Bright Well");
    EXPECT_EQ (second->category, "Bass");
    MorvantisSynthAudioProcessor processor;
    processor.loadPreset (*second);
    EXPECT_NEAR (processor.getParameterReferences().filterCutoff->load(), 800.0f, 0.01f);
    // -2 is program 23's octave, carried by the preset. Program 3 did not apply.
    EXPECT_EQ (processor.getParameterReferences().osc1Octave->load(), -2.0f) << "from the preset, not program 3";
    EXPECT_NEAR (processor.getParameterReferences().reverbMix->load(), 0.5f, 1.0e-6f);

    // The same sound from the preset as from the program and the set it was made of.
    ASSERT_EQ (run ({ "--notes", "60", "--hold", "0.1", "--tail", "0", "--preset", path ("Deep Well.mvpreset"), "--out", path ("c.wav") }), 0);
    const auto fromProgram = read ("a.wav"), fromPreset = read ("c.wav");
    ASSERT_EQ (fromProgram.getNumSamples(), fromPreset.getNumSamples());
    // The preset alone reproduces, sample for sample on channel 0, the render of the program and
    // --set it was saved from.
    for (int i = 0; i < fromProgram.getNumSamples(); ++i)
        ASSERT_EQ (fromProgram.getSample (0, i), fromPreset.getSample (0, i));

    // The user's folder (this test run's scratch one): empty, then with the two presets.
    PresetLibrary::defaultFolder().deleteRecursively();
    ASSERT_EQ (run ({ "--list-presets" }), 0) << err.str();
    EXPECT_EQ (out.str(), "");
    PresetLibrary library;
    ASSERT_EQ (library.save (*saved, false, error), PresetLibrary::Result::done) << error;
    ASSERT_EQ (library.save (*second, false, error), PresetLibrary::Result::done) << error;
    ASSERT_EQ (run ({ "--list-presets" }), 0) << err.str();
    const auto presets = PresetLibrary::defaultFolder();
    // Each line is category, name and full path, tab-separated.
    EXPECT_EQ (juce::String (out.str()), "Bass\tBright Well\t" + presets.getChildFile ("Bass/Bright Well.mvpreset").getFullPathName() + "\n"
                                         "User\tDeep Well\t" + presets.getChildFile ("User/Deep Well.mvpreset").getFullPathName() + "\n");
    PresetLibrary::defaultFolder().deleteRecursively();
}

TEST_F (RenderCommand, BadInputIsOneClearErrorAndLeavesNoFile)
{
    // Begins with a MIDI header tag but holds no valid MIDI after it.
    juce::File (path ("garbage.mid")).replaceWithText ("MThd this is not really a MIDI file at all");
    juce::File (path ("noise.state")).replaceWithText ("<MORVANTIS_STATE/>");

    juce::MidiFile type2;
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    type2.addTrack (track);
    {
        juce::FileOutputStream stream (juce::File (path ("type2.mid")));
        // Written as format type 2, which the renderer must refuse by name.
        type2.writeTo (stream, 2);
    }

    struct Case { juce::StringArray arguments; const char* mentions; };
    const std::vector<Case> cases {
        { { "--frobnicate" }, "--frobnicate" },
        { { "--notes", "60" }, "--out" },
        { { "--notes", "60", "--set", "noSuchThing=1" }, "noSuchThing" },
        { { "--notes", "60", "--set", "filterCutoff=loud" }, "loud" },
        { { "--notes", "60", "--set", "filterCutoff" }, "ID=VALUE" },
        { { "--notes", "6x0" }, "6x0" },
        { { "--notes", "60", "--hold", "nan" }, "nan" },
        { { "--notes", "60", "--velocity", "0" }, "--velocity" },
        { { "--notes", "60", "--channels", "3" }, "--channels" },
        { { "--notes", "60", "--bits", "8" }, "--bits" },
        { { "--notes", "60", "--rate" }, "--rate" },
        { { "--notes", "60", "--program", "5000" }, "--program" },
        { { "--midi", path ("missing.mid") }, "missing.mid" },
        { { "--midi", path ("garbage.mid") }, "garbage.mid" },
        { { "--midi", path ("type2.mid") }, "type 2" },
        { { "--notes", "60", "--state", path ("missing.state") }, "missing.state" },
        { { "--notes", "60", "--state", path ("noise.state") }, "noise.state" },
        { { "--notes", "60", "--preset", path ("missing.mvpreset") }, "missing.mvpreset" },
        { { "--notes", "60", "--preset", path ("noise.state") }, "noise.state: it is not a preset file" },
        { { "--notes", "60", "--preset", path ("garbage.mid") }, "garbage.mid: it is not a preset file" },
        { { "--notes", "60", "--save-preset", path ("x.mvpreset"), "--preset-name", "../x" }, "may not hold /" },
        { { "--notes", "60", "--save-preset", path ("x.mvpreset"), "--preset-category", "" }, "category is empty" },
    };

    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        // Adds --out to every case except the bare `--notes 60`, whose point is the missing --out.
        if (! arguments.contains ("--notes") || arguments.size() != 2)
            arguments.addArray ({ "--out", path ("out.wav") });
        SCOPED_TRACE (arguments.joinIntoString (" "));

        EXPECT_EQ (run (arguments), 2);
        const juce::String message (err.str());
        EXPECT_TRUE (message.startsWith ("morvantis-render: ")) << message;
        EXPECT_TRUE (message.contains (c.mentions)) << message;
        EXPECT_EQ (juce::StringArray::fromLines (message.trim()).size(), 1) << message;
        EXPECT_FALSE (juce::File (path ("out.wav")).exists());
    }

    // An output in a folder that does not exist, or that is a folder.
    EXPECT_EQ (run ({ "--notes", "60", "--out", path ("no/such/folder/out.wav") }), 2);
    EXPECT_TRUE (juce::String (err.str()).contains ("no/such/folder"));
    // An output path that is the scratch folder itself is refused as well.
    EXPECT_EQ (run ({ "--notes", "60", "--out", folder.getFullPathName() }), 2);

    // Nothing but the inputs is left in the folder: no partial files.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
}

// The MIDI file fuzzer's seeds and past findings, held to the fuzzer's own rules.
TEST (MidiFileReading, EverySeedAndFindingOfTheFuzzerReadsAsTheFileSays)
{
    // MORVANTIS_FUZZ_CORPUS holds the corpus path. Its midi-file folder must not be empty.
    const auto corpus = juce::File (MORVANTIS_FUZZ_CORPUS).getChildFile ("midi-file");
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty());
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // The fuzzer's check returns an empty string when the file reads as it should, and
        // otherwise returns a description of what went wrong.
        EXPECT_EQ (fuzz::checkMidiFileReading (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()), "");
    }
}

} // namespace morvantis::test
