#include "TestHelpers.h"

namespace morvantis::test
{
namespace
{
/** The engine of a real processor, driven directly with MIDI. */
struct EngineFixture : ::testing::Test
{
    MorvantisSynthAudioProcessor processor;
    SynthEngine& engine = processor.getEngine();

    EngineFixture()
    {
        setRawParameter (processor.getValueTreeState(), "ampRelease", 0.005f);
        engine.prepare (48000.0, 512, 2);
    }

    void send (const juce::MidiMessage& message) { engine.handleMidiMessage (message); }

    juce::AudioBuffer<float> renderBlock (const juce::MidiBuffer& midi = {}, int numSamples = 512)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        engine.render (buffer, midi);
        return buffer;
    }

    int voicePlaying (int note, int channel = 1)
    {
        for (int i = 0; i < SynthEngine::numVoices; ++i)
            if (engine.getVoice (i).active && engine.getVoice (i).currentNote == note && engine.getVoice (i).currentChannel == channel)
                return i;
        return -1;
    }
};
} // namespace

TEST_F (EngineFixture, FreeVoicesInOrderThenTheOldestNoteIsStolen)
{
    for (int note = 40; note < 56; ++note)
        send (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (engine.getVoice (i).currentNote, 40 + i);

    // Voice 3 is releasing; the oldest note-on still loses its voice.
    send (juce::MidiMessage::noteOff (1, 43));
    send (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100));
    EXPECT_EQ (engine.getVoice (0).currentNote, 70);
    EXPECT_EQ (engine.getVoice (0).noteTimestamp, 17u);
    EXPECT_EQ (engine.getVoice (3).currentNote, 43);

    send (juce::MidiMessage::noteOn (1, 71, (juce::uint8) 100));
    EXPECT_EQ (engine.getVoice (1).currentNote, 71);
}

TEST_F (EngineFixture, RepeatedKeyTakesTwoVoicesAndOneNoteOffReleasesBoth)
{
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    EXPECT_EQ (engine.getNumActiveVoices(), 2);

    // Velocity 0 is a note-off.
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0));
    EXPECT_FALSE (engine.getVoice (0).isKeyHeld());
    EXPECT_FALSE (engine.getVoice (1).isKeyHeld());

    for (int i = 0; i < 10; ++i)
        renderBlock();
    EXPECT_EQ (engine.getNumActiveVoices(), 0);
}

TEST_F (EngineFixture, SustainPedalThresholdAndRelease)
{
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::controllerEvent (1, 64, 64));
    EXPECT_TRUE (engine.isSustainPedalDown (1));
    send (juce::MidiMessage::noteOff (1, 60));

    for (int i = 0; i < 20; ++i)
        renderBlock();
    EXPECT_EQ (voicePlaying (60), 0);

    send (juce::MidiMessage::controllerEvent (1, 64, 127)); // repeated pedal-down: nothing
    send (juce::MidiMessage::controllerEvent (1, 64, 63));
    EXPECT_FALSE (engine.isSustainPedalDown (1));
    for (int i = 0; i < 10; ++i)
        renderBlock();
    EXPECT_EQ (engine.getNumActiveVoices(), 0);
}

TEST_F (EngineFixture, AllNotesOffReleasesThroughThePedalAllSoundOffSilencesAtOnce)
{
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 100));
    renderBlock();

    send (juce::MidiMessage::allNotesOff (1));
    EXPECT_TRUE (engine.isSustainPedalDown (1));
    for (int i = 0; i < 10; ++i)
        renderBlock();
    EXPECT_EQ (voicePlaying (60, 1), -1);
    EXPECT_GE (voicePlaying (62, 2), 0);

    send (juce::MidiMessage::allSoundOff (2));
    EXPECT_EQ (engine.getNumActiveVoices(), 0);
    EXPECT_TRUE (isSilent (renderBlock(), 0, 512, 0.0f));
}

TEST_F (EngineFixture, MessagesActOnlyOnTheirOwnChannel)
{
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::noteOff (2, 60));
    send (juce::MidiMessage::allNotesOff (3));
    send (juce::MidiMessage::allSoundOff (4));
    EXPECT_TRUE (engine.getVoice (0).isKeyHeld());

    send (juce::MidiMessage::pitchWheel (5, 0));
    EXPECT_EQ (engine.getVoice (0).getPitchWheelPosition(), 8192);
    EXPECT_EQ (engine.getPitchWheelPosition (5), 0);
    EXPECT_EQ (engine.getPitchWheelPosition (1), 8192);

    // A note started later on channel 5 gets that channel's wheel.
    send (juce::MidiMessage::noteOn (5, 64, (juce::uint8) 100));
    EXPECT_EQ (engine.getVoice (voicePlaying (64, 5)).getPitchWheelPosition(), 0);

    send (juce::MidiMessage::pitchWheel (1, 12000));
    EXPECT_EQ (engine.getVoice (0).getPitchWheelPosition(), 12000);

    // Aftertouch, program change and unknown controllers change nothing.
    send (juce::MidiMessage::aftertouchChange (1, 60, 100));
    send (juce::MidiMessage::programChange (1, 5));
    send (juce::MidiMessage::controllerEvent (1, 7, 0));
    EXPECT_EQ (engine.getNumActiveVoices(), 2);
}

TEST_F (EngineFixture, EventsTakeEffectAtTheirOwnSample)
{
    for (int blockSize : { 1, 67, 512 })
    {
        SCOPED_TRACE (blockSize);
        engine.reset();
        const int eventSample = std::min (100, blockSize - 1);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), eventSample);
        const auto buffer = renderBlock (midi, blockSize);
        EXPECT_TRUE (isSilent (buffer, 0, eventSample, 0.0f));
        EXPECT_GT (std::abs (buffer.getSample (0, eventSample)) + std::abs (buffer.getSample (1, eventSample)), 0.0f);
    }

    // An event beyond the end is applied after the last sample.
    engine.reset();
    juce::MidiBuffer late;
    late.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 600);
    EXPECT_TRUE (isSilent (renderBlock (late), 0, 512, 0.0f));
    EXPECT_EQ (engine.getNumActiveVoices(), 1);

    // A note-off at sample 200 starts the release exactly there.
    engine.reset();
    juce::MidiBuffer start;
    start.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    renderBlock (start, 4800);
    juce::MidiBuffer stop;
    stop.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
    const auto released = renderBlock (stop, 1024);
    EXPECT_TRUE (engine.getVoice (0).active == false);
    EXPECT_GT (released.getMagnitude (0, 150, 50), 0.01f);
    EXPECT_TRUE (isSilent (released, 200 + 300, 1024 - 500, 0.0f));
}

TEST_F (EngineFixture, ResetClearsEverything)
{
    send (juce::MidiMessage::pitchWheel (1, 100));
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    send (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));
    engine.reset();

    EXPECT_EQ (engine.getNumActiveVoices(), 0);
    EXPECT_FALSE (engine.isSustainPedalDown (1));
    send (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    EXPECT_EQ (engine.getVoice (0).noteTimestamp, 1u);
    EXPECT_EQ (engine.getVoice (0).getPitchWheelPosition(), 8192);
}


TEST (EngineSteal, TakingOverAVoiceFadesItsOldNoteNoSharperThanANoteOn)
{
    // Sixteen held sines fill the pool; the seventeenth note takes the oldest voice. Above
    // 3 kHz (where a click lives and these low sines do not) the moment of the steal may
    // hold no more than an ordinary note-on does.
    ProcessorHarness harness (48000.0, 256);
    for (auto [id, value] : { std::pair { "osc1Wave", 0.0f }, { "osc2Level", 0.0f }, { "subLevel", 0.0f },
                              { "reverbMix", 0.0f }, { "ampSustain", 1.0f } })
        harness.set (id, value);

    constexpr int spacing = 4800, steal = 16 * spacing + 1234, ordinary = 15 * spacing;
    std::vector<TimedEvent> events;
    for (int i = 0; i < 16; ++i)
        events.push_back (noteOn (i * spacing, 36 + i));
    events.push_back (noteOn (steal, 60));
    auto out = harness.render (steal + 9600, events);
    EXPECT_EQ (harness.processor.getEngine().getNumActiveVoices(), 16);

    juce::AudioBuffer<float> high (1, out.getNumSamples());
    high.copyFrom (0, 0, out, 0, 0, out.getNumSamples());
    for (int stage = 0; stage < 2; ++stage) // fourth order
    {
        juce::dsp::IIR::Filter<float> filter (juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, 3000.0));
        for (int i = 0; i < high.getNumSamples(); ++i)
            high.setSample (0, i, filter.processSample (high.getSample (0, i)));
    }

    const auto peakDb = [&high] (int from, int length)
    {
        return juce::Decibels::gainToDecibels (high.getMagnitude (0, from, length), -200.0f);
    };
    const auto atOrdinary = peakDb (ordinary - 100, 1200);
    const auto atSteal = peakDb (steal - 100, 1200);
    EXPECT_LT (atSteal, atOrdinary + 3.0f) << "steal " << atSteal << " dBFS, ordinary note-on " << atOrdinary << " dBFS";
    EXPECT_LT (atSteal, -50.0f);

    // The old note is gone 5 ms on; the new one starts on its own sample.
    EXPECT_EQ (harness.processor.getEngine().getNumFadingVoices(), 0);
    EXPECT_EQ (harness.processor.getEngine().getVoice (0).currentNote, 60);
}

namespace
{
/** Peak in dBFS after a fourth-order high-pass at 3 kHz, where a click lives and low notes do not. */
float peakAbove3kHzDb (const juce::AudioBuffer<float>& buffer, int from, int length)
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        juce::dsp::IIR::Filter<float> first (juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, 3000.0));
        juce::dsp::IIR::Filter<float> second (juce::dsp::IIR::Coefficients<float>::makeHighPass (48000.0, 3000.0));
        for (int i = 0; i < from + length; ++i)
        {
            const auto y = second.processSample (first.processSample (buffer.getSample (channel, i)));
            if (i >= from)
                peak = std::max (peak, std::abs (y));
        }
    }
    return juce::Decibels::gainToDecibels (peak, -200.0f);
}
} // namespace

// A chord landing on a full pool: however many voices are taken on one sample, every taken
// note fades, and the onset is no sharper than the same chord on free voices. Quiet enough
// that sixteen notes together stay clear of the output's clipper, whose own harmonics would
// fill the band.
TEST (EngineSteal, AChordOnAFullPoolFadesEveryTakenNote)
{
    constexpr int onset = 16 * 2400 + 1234, window = 960; // the 20 ms after the onset
    for (int steals : { 1, 4, 5, 8, 16 })
    {
        SCOPED_TRACE (juce::String (steals) + " taken at once");
        std::vector<TimedEvent> chord;
        for (int i = 0; i < steals; ++i)
            chord.push_back (noteOn (onset, 60 + i));

        const auto render = [&] (bool poolFull)
        {
            ProcessorHarness harness (48000.0, 256);
            for (auto [id, value] : { std::pair { "osc1Wave", 0.0f }, { "osc1Level", 0.1f }, { "osc2Level", 0.0f },
                                      { "subLevel", 0.0f }, { "reverbMix", 0.0f }, { "ampSustain", 1.0f } })
                harness.set (id, value);
            auto events = chord;
            if (poolFull)
                for (int i = 0; i < 16; ++i)
                    events.insert (events.begin() + i, noteOn (i * 2400, 36 + i));
            return harness.render (onset + 4800, events);
        };

        const auto onFullPool = peakAbove3kHzDb (render (true), onset, window);
        const auto onFreeVoices = peakAbove3kHzDb (render (false), onset, window);
        EXPECT_LT (onFullPool, onFreeVoices + 6.0f) << "full pool " << onFullPool << " dBFS, free voices " << onFreeVoices << " dBFS";
    }
}

TEST_F (EngineFixture, IncompleteOrMalformedMessagesAreSkipped)
{
    struct Case { std::vector<juce::uint8> bytes; bool startsANote; };
    const std::vector<Case> cases {
        { { 0x90, 0x3c, 0x64 }, true },        // a whole note-on
        { { 0x90, 0x3c }, false },             // truncated: no velocity
        { { 0x90 }, false },                   // status alone
        { { 0x3c, 0x64 }, false },             // data bytes without a status
        { { 0x90, 0x3c, 0xe4 }, false },       // a status byte where the velocity should be
        { { 0xb0, 0x40 }, false },             // a one-byte controller
        { { 0xf0, 0x7e, 0xf7 }, false },       // a short sysex
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.bytes.data(), (int) c.bytes.size()));
        engine.reset();
        juce::MidiBuffer midi;
        midi.addEvent (c.bytes.data(), (int) c.bytes.size(), 10);
        renderBlock (midi);
        EXPECT_EQ (engine.getNumActiveVoices(), c.startsANote ? 1 : 0);
    }

    // A truncated pedal-up after a real pedal-down leaves the pedal down.
    engine.reset();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
    const juce::uint8 truncatedPedal[] { 0xb0, 0x40 };
    midi.addEvent (truncatedPedal, 2, 1);
    renderBlock (midi);
    EXPECT_TRUE (engine.isSustainPedalDown (1));
}

} // namespace morvantis::test
