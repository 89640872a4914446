// Loads the built LV2 plug-in (or the one inside the Debian package, named by
// MORVANTIS_LV2_BUNDLE) through lilv, as Linux hosts do, and plays it.

#include "Lv2TestHost.h"
#include "TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace morvantis::test
{
namespace
{
// These match the --rate 48000 and --block 512 given to the render tool, so both renders run under
// the same settings.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::string lv2BundlePath()
{
    const auto* other = std::getenv ("MORVANTIS_LV2_BUNDLE");
    // A set but empty MORVANTIS_LV2_BUNDLE falls back to the built bundle's path.
    return other != nullptr && *other != 0 ? std::string (other) : std::string (MORVANTIS_LV2_PATH);
}

// Builds a three-byte MIDI event at a frame offset within the next run() call's block.
Lv2TestHost::MidiEvent midi (uint32_t frame, uint8_t status, uint8_t data1, uint8_t data2)
{
    Lv2TestHost::MidiEvent event;
    event.frame = frame;
    event.bytes[0] = status;
    event.bytes[1] = data1;
    event.bytes[2] = data2;
    return event;
}

/** Plays note 60 at velocity 100 from the first frame and releases it at noteOff, in blocks of blockSize. */
juce::AudioBuffer<float> renderNote (Lv2TestHost& host, int numSamples, int noteOff)
{
    juce::AudioBuffer<float> output (2, numSamples);
    // The last block is shorter when numSamples is not a multiple of blockSize.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        std::vector<Lv2TestHost::MidiEvent> events;
        if (start == 0)
            events.push_back (midi (0, 0x90, 60, 100));
        // The note off goes into the block that contains its frame, at its offset there. For
        // example, noteOff 24000 falls in the block starting at 23552, at offset 448.
        if (noteOff >= start && noteOff < start + length)
            events.push_back (midi ((uint32_t) (noteOff - start), 0x80, 60, 0));
        host.run (length, events);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, host.output (channel), length);
    }
    return output;
}
} // namespace

TEST (HostedLv2, LoadsWithItsPortsAndPlaysTheSameNoteAsTheInstrumentItself)
{
    Lv2TestHost host (lv2BundlePath(), MORVANTIS_LV2_URI, sampleRate, blockSize);
    ASSERT_EQ (host.error(), "");
    EXPECT_EQ (host.numAudioOutputs(), 2);
    EXPECT_TRUE (host.hasMidiInput());

    // 96000 samples are 2 s at 48 kHz, and the note off at 24000 is 0.5 s. These match --hold 0.5
    // plus --tail 1.5, which is why the WAV must be exactly numSamples long.
    constexpr int numSamples = 96000, noteOff = 24000;
    const auto hosted = renderNote (host, numSamples, noteOff);

    const auto wav = juce::File::createTempFile (".wav");
    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { MORVANTIS_RENDER_PATH, "--notes", "60", "--hold", "0.5", "--tail", "1.5",
                                                   "--bits", "32f", "--rate", "48000", "--block", "512",
                                                   "--out", wav.getFullPathName() }));
    render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u);

    juce::WavAudioFormat wavFormat;
    // The reader is given ownership of the stream. It is released before the WAV is deleted.
    std::unique_ptr<juce::AudioFormatReader> reader (wavFormat.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, numSamples);
    juce::AudioBuffer<float> direct (2, numSamples);
    reader->read (&direct, 0, numSamples, 0, true, true);
    reader.reset();
    wav.deleteFile();

    EXPECT_GT (hosted.getRMSLevel (0, 0, noteOff), 0.01f);
    // The strongest frequency in the first 0.1 s must lie within 3 Hz of note 60's pitch.
    EXPECT_NEAR (spectralPeakHz (hosted, 0, 4800, 16384, sampleRate), 261.6, 3.0);
    float largestDifference = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            largestDifference = std::max (largestDifference, std::abs (hosted.getSample (channel, i) - direct.getSample (channel, i)));
    // Every sample of both channels must match the direct render within 1e-5, so hosting through
    // lilv adds no audible change.
    EXPECT_LT (largestDifference, 1.0e-5f);
}

// A host's block sizes change from call to call, MIDI lands anywhere in a block, and the
// plug-in keeps running long after its notes end.
TEST (HostedLv2, RunsThroughOddBlocksAndFallsSilentAfterItsNotes)
{
    Lv2TestHost host (lv2BundlePath(), MORVANTIS_LV2_URI, sampleRate, blockSize);
    ASSERT_EQ (host.error(), "");

    // The sizes cycle through tiny, odd and full blocks; none is larger than the 512 the host was
    // set up with.
    const int sizes[] { 1, 511, 512, 7, 64, 300 };
    float peak = 0.0f;
    bool finite = true;
    int64_t frames = 0;
    // Runs 30 s of audio, most of it after the notes have ended.
    for (int block = 0; frames < (int64_t) (30 * sampleRate); ++block)
    {
        const auto length = sizes[block % 6];
        std::vector<Lv2TestHost::MidiEvent> events;
        // During the first 2 s, every 40th block gets a note on at its last frame and a pitch bend
        // at its middle.
        if (frames < (int64_t) (2 * sampleRate) && block % 40 == 0)
            events = { midi ((uint32_t) (length - 1), 0x90, (uint8_t) (40 + block % 40), 110),
                       midi ((uint32_t) (length / 2), 0xe0, 0, (uint8_t) (block % 128)) };
        if (frames >= (int64_t) (2 * sampleRate) && frames < (int64_t) (2 * sampleRate) + length)
            events = { midi (0, 0xb0, 123, 0) }; // all notes off
        host.run (length, events);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
            {
                // A single non-finite sample anywhere makes finite false for the rest of the run.
                finite = finite && std::isfinite (host.output (channel)[i]);
                peak = std::max (peak, std::abs (host.output (channel)[i]));
            }
        frames += length;
    }
    EXPECT_TRUE (finite);
    // The notes must be audible but stay within full scale.
    EXPECT_GT (peak, 0.05f);
    EXPECT_LE (peak, 1.0f);

    // 28 s after all notes off, the longest release and the reverb's tail are long over.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ (host.output (channel)[i], 0.0f);
}

TEST (HostedLv2, ABundleWithoutThePlugInIsReportedNotRun)
{
    const juce::TemporaryFile empty;
    // The temporary path is created as an empty folder, a bundle with no plug-in in it.
    ASSERT_TRUE (empty.getFile().createDirectory());
    Lv2TestHost host (empty.getFile().getFullPathName().toStdString(), MORVANTIS_LV2_URI, sampleRate, blockSize);
    // A bundle that cannot be loaded is reported through error() rather than by throwing or
    // crashing.
    EXPECT_NE (host.error(), "");
    host.run (blockSize); // does nothing
}

} // namespace morvantis::test
