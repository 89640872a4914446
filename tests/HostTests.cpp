// Loads the built VST3 bundle through JUCE's VST3 hosting, as a DAW would.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// The same rate and block size go to instance creation, to renderNote and to the --rate and
// --block flags of the command-line render, so the two renders can be compared sample for sample.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Runs the message loop until the condition holds, for at most 20 s. */
bool pumpMessagesUntil (const std::function<bool()>& condition)
{
    // The 20000 ms added to the high-resolution counter give the 20 s limit.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    while (! condition())
    {
        // On timeout the condition is checked once more, so a value that arrived during the last
        // dispatch slice still counts as success.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return condition();
        // Each pass runs queued messages for at most 5 ms; this is what lets updates posted to the
        // message thread arrive before the next check.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** The bundle built here, or another copy of it (the one in the Debian package, unpacked)
    named by MORVANTIS_VST3_BUNDLE. */
juce::String vst3BundlePath()
{
    // An unset or empty variable falls back to the path compiled in as MORVANTIS_VST3_PATH.
    const auto* other = std::getenv ("MORVANTIS_VST3_BUNDLE");
    return other != nullptr && *other != 0 ? juce::String (juce::CharPointer_UTF8 (other)) : juce::String (MORVANTIS_VST3_PATH);
}

// Each test gets a fresh format object and the descriptions found in the bundle; SetUp stops the
// test unless exactly one type is found.
struct HostedPlugin : ::testing::Test
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    void SetUp() override
    {
        const auto bundle = vst3BundlePath();
        // A missing bundle fails here with its path in the message, before a scan could only
        // report zero types.
        ASSERT_TRUE (juce::File (bundle).isDirectory()) << bundle;
        format.findAllTypesForFile (types, bundle);
        // Later code indexes types[0] without checks, so exactly one description is required.
        ASSERT_EQ (types.size(), 1);
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::String error;
        // Each call makes a new, independent instance; on failure the pointer is null and the
        // reason is in error.
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; the callers assert non-null themselves.
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }
};

/** Renders one held note the way morvantis-render's --notes does. */
juce::AudioBuffer<float> renderNote (juce::AudioProcessor& processor, int note, int numSamples, int noteOffSample)
{
    // No inputs and two outputs, the bus layout the identity test expects.
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> output (2, numSamples), block (2, blockSize);
    juce::MidiBuffer midi;
    // The last block may be shorter: 96000 samples are 187 blocks of 512 (95744 samples) and then
    // one block of 256.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        // avoidReallocating is true, so the shorter last block reuses the buffer's memory.
        block.setSize (2, length, false, false, true);
        block.clear();
        midi.clear();
        // The note-on, velocity 100 on MIDI channel 1, goes at sample 0 of the first block only.
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        // The note-off goes into the block that contains noteOffSample, at its offset in that
        // block: 24000 falls in the block starting at 23552, at offset 448. A noteOffSample
        // outside the render sends no note-off.
        if (noteOffSample >= start && noteOffSample < start + length)
            midi.addEvent (juce::MidiMessage::noteOff (1, note), noteOffSample - start);
        processor.processBlock (block, midi);
        for (int channel = 0; channel < 2; ++channel)
            output.copyFrom (channel, start, block, channel, 0, length);
    }
    processor.releaseResources();
    return output;
}
} // namespace

TEST_F (HostedPlugin, IdentityParametersAndBuses)
{
    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Morvantis Synth");
    EXPECT_EQ (description.manufacturerName, "Morvantis Audio");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_TRUE (description.category.contains ("Instrument"));
    EXPECT_TRUE (description.category.contains ("Synth"));

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());

    // Our 37 come first, in order; after them the wrapper adds its own (bypass, and the
    // hidden controller parameters through which VST3 hosts deliver pitch wheel and pedal).
    const auto& parameters = instance->getParameters();
    // At least, not exactly, 37, because the wrapper appends parameters of its own.
    ASSERT_GE (parameters.size(), 37);
    EXPECT_EQ (parameters[0]->getName (100), "Oscillator 1 Wave");
    EXPECT_EQ (parameters[24]->getName (100), "Filter Cutoff");
    // The label keeps its leading space, which hosts place between the value and the unit.
    EXPECT_EQ (parameters[24]->getLabel(), " Hz");
    EXPECT_EQ (parameters[33]->getName (100), "Space Size");
    EXPECT_EQ (parameters[36]->getName (100), "Space Mix");
}

// What a host's generic editor and automation lanes show: the text beside the label, so
// the text must not carry the unit again, nor any float noise.
TEST_F (HostedPlugin, ValueTextsThroughTheWrapperShowTheUnitOnce)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 37);

    // A unit word must never appear as a space-separated token of the value text, since the label
    // already shows it.
    const juce::StringArray unitWords { "s", "ms", "Hz", "kHz", "dB", "cents", "ct" };
    for (int index = 0; index < 37; ++index)
    {
        auto* parameter = parameters[index];
        SCOPED_TRACE (parameter->getName (100));
        // Each parameter is checked at its default and at the bottom, middle and top of the
        // normalised range.
        for (const auto normalised : { parameter->getDefaultValue(), 0.0f, 0.5f, 1.0f })
        {
            const auto text = parameter->getText (normalised, 128);
            EXPECT_TRUE (text.isNotEmpty());
            EXPECT_LE (text.length(), 9) << text;
            for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
                EXPECT_FALSE (unitWords.contains (word)) << text << parameter->getLabel();
            const auto unit = parameter->getLabel().trim();
            // Catches a unit glued to the number, such as "12500Hz", which the token check above
            // cannot see.
            EXPECT_FALSE (unit.isNotEmpty() && text.endsWith (unit)) << text;
        }
    }

    // The texts expected at the values a fresh instance starts with, paired with each parameter's
    // label.
    struct Shown { int index; const char* text; const char* label; };
    const Shown shown[] {
        { 24, "12500", " Hz" }, { 27, "0.035", " s" }, { 28, "0.800", " s" }, { 30, "2.40", " s" },
        { 32, "-12.0", " dB" }, { 3, "0", " cents" }, { 8, "0.62", "" }, { 0, "Saw", "" },
    };
    for (const auto& row : shown)
    {
        auto* parameter = parameters[row.index];
        EXPECT_EQ (parameter->getText (parameter->getValue(), 128), row.text);
        EXPECT_EQ (parameter->getLabel(), row.label);
    }

    // Typed values reach the plug-in through the wrapper; text it cannot read keeps the value.
    auto* cutoff = parameters[24];
    // "2.5k" is read as 2500 Hz, which is then shown without the unit.
    cutoff->setValueNotifyingHost (cutoff->getValueForText ("2.5k"));
    EXPECT_EQ (cutoff->getText (cutoff->getValue(), 128), "2500");
    // Unreadable text leaves the cutoff where it was, so it still shows 2500.
    cutoff->setValueNotifyingHost (cutoff->getValueForText ("bright"));
    EXPECT_EQ (cutoff->getText (cutoff->getValue(), 128), "2500");
    auto* decay = parameters[28];
    // Input typed in milliseconds is shown in seconds: 250 ms shows as 0.250.
    decay->setValueNotifyingHost (decay->getValueForText ("250 ms"));
    EXPECT_EQ (decay->getText (decay->getValue(), 128), "0.250");
}

TEST_F (HostedPlugin, RendersTheSameNoteAsTheInstrumentItself)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    // 96000 samples at 48000 Hz are 2 s, the 0.5 s hold plus the 1.5 s tail passed below; the
    // note-off at 24000 is where the 0.5 s hold ends.
    constexpr int numSamples = 96000, noteOff = 24000;
    const auto hosted = renderNote (*instance, 60, numSamples, noteOff);

    const auto wav = juce::File::createTempFile (".wav");
    juce::ChildProcess render;
    // The same note, rate and block size, written as 32-bit float so the comparison is not blurred
    // by quantisation.
    ASSERT_TRUE (render.start (juce::StringArray { MORVANTIS_RENDER_PATH, "--notes", "60", "--hold", "0.5", "--tail", "1.5",
                                                   "--bits", "32f", "--rate", "48000", "--block", "512",
                                                   "--out", wav.getFullPathName() }));
    // Reading all output waits for the process to end before its exit code is read.
    render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u);

    juce::WavAudioFormat wavFormat;
    // The released stream is owned by the reader from here on, and is deleted even if opening
    // fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wavFormat.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, numSamples);
    juce::AudioBuffer<float> direct (2, numSamples);
    reader->read (&direct, 0, numSamples, 0, true, true);
    // The reader is closed before its file is deleted.
    reader.reset();
    wav.deleteFile();

    // Sound while the note is held, so the two renders cannot match merely by both being silent.
    EXPECT_GT (hosted.getRMSLevel (0, 0, noteOff), 0.01f);
    float largestDifference = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            largestDifference = std::max (largestDifference, std::abs (hosted.getSample (channel, i) - direct.getSample (channel, i)));
    EXPECT_LT (largestDifference, 1.0e-5f);
}

TEST_F (HostedPlugin, ProgramsAndStateThroughTheWrapper)
{
    auto source = instantiate();
    ASSERT_NE (source, nullptr);

    EXPECT_EQ (source->getNumPrograms(), 114);
    EXPECT_EQ (source->getProgramName (0), "01 Orbital Saw");
    EXPECT_EQ (source->getProgramName (113), "114 Quantum Mirage");

    source->setCurrentProgram (23); // "24 Gravity Well"
    EXPECT_EQ (source->getCurrentProgram(), 23);
    auto& parameters = source->getParameters();
    // These two values differ from the program's own, so the saved state must carry changes made
    // after the program was selected.
    parameters[32]->setValueNotifyingHost (0.25f); // master level, away from the program's -12 dB
    parameters[3]->setValueNotifyingHost (0.8f);   // oscillator 1 fine
    // The host-side values may change only after messages are processed, so the state is saved
    // only after both have arrived.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return std::abs (parameters[32]->getValue() - 0.25f) < 1.0e-4f
                                                 && std::abs (parameters[3]->getValue() - 0.8f) < 1.0e-4f; }));

    juce::MemoryBlock block;
    source->getStateInformation (block);
    ASSERT_GT (block.getSize(), 0u);

    auto restored = instantiate();
    ASSERT_NE (restored, nullptr);
    // A separate instance restores the saved bytes, so nothing can be carried over through shared
    // instance state.
    restored->setStateInformation (block.getData(), (int) block.getSize());
    // The wrapper's controller follows the restored component asynchronously.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return std::abs (restored->getParameters()[32]->getValue() - 0.25f) < 1.0e-4f; }));

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    // A second save must match the first byte for byte.
    EXPECT_EQ (again, block);

    // The restored instance saves exactly what it was given, and the host sees the values.
    EXPECT_NEAR (restored->getParameters()[32]->getValue(), 0.25f, 1.0e-4f);
    EXPECT_NEAR (restored->getParameters()[3]->getValue(), 0.8f, 1.0e-4f);
    // Values not changed by hand must still come from the chosen program after the restore.
    EXPECT_NEAR (restored->getParameters()[1]->getValue(), 0.0f, 1.0e-6f); // octave -2 of "24 Gravity Well"
    EXPECT_NEAR (restored->getParameters()[26]->getValue(), 14.0f / 18.0f, 1.0e-4f); // its drive
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // The GUI initialiser creates the message manager that plug-in hosting and pumpMessagesUntil
    // need; it stays alive until RUN_ALL_TESTS returns.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
