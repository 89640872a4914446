// The instrument's engine against the plain per-sample reference it was vectorised from:
// the same notes on the same parameters must sound the same, within -80 dB, with every
// note starting on the same sample.

#include "TestHelpers.h"

#include "presets/PresetBank.h"
#include "reference/ReferenceEngine.h"

namespace morvantis::test
{
namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

/** Both engines on the parameters of one processor, fed the same MIDI block by block. */
struct Comparison
{
    explicit Comparison (const Settings& settings, double sampleRate = 48000.0, int blockSize = 512)
        : rate (sampleRate), block (blockSize)
    {
        for (const auto& [id, value] : settings)
            setRawParameter (processor.getValueTreeState(), id, value);
        processor.getEngine().prepare (rate, block, 2);
        reference.prepare (rate, block, 2);
    }

    /** Renders both; events at absolute sample positions; `between` runs before each block. */
    void render (int numSamples, const std::vector<TimedEvent>& events, const std::function<void (int)>& between = {})
    {
        const auto offset = ours.getNumSamples();
        ours.setSize (2, offset + numSamples, true, true);
        theirs.setSize (2, offset + numSamples, true, true);

        juce::AudioBuffer<float> a (2, block), b (2, block);
        for (int start = 0; start < numSamples; start += block)
        {
            if (between)
                between (offset + start);
            const auto length = std::min (block, numSamples - start);
            a.setSize (2, length, false, false, true);
            b.setSize (2, length, false, false, true);
            a.clear();
            b.clear();
            juce::MidiBuffer midi;
            for (const auto& event : events)
                if (event.sample >= offset + start && event.sample < offset + start + length)
                    midi.addEvent (event.message, event.sample - offset - start);
            processor.getEngine().render (a, midi);
            reference.render (b, midi);
            for (int channel = 0; channel < 2; ++channel)
            {
                ours.copyFrom (channel, offset + start, a, channel, 0, length);
                theirs.copyFrom (channel, offset + start, b, channel, 0, length);
            }
        }
    }

    /** RMS of the difference over RMS of the reference, in dB, over both channels. */
    double differenceDb() const
    {
        double difference = 0.0, signal = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < theirs.getNumSamples(); ++i)
            {
                const double x = theirs.getSample (channel, i), y = ours.getSample (channel, i);
                difference += (y - x) * (y - x);
                signal += x * x;
            }
        return signal > 0.0 ? 10.0 * std::log10 (difference / signal + 1.0e-30) : (difference > 0.0 ? 0.0 : -300.0);
    }

    static int firstSound (const juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (0, i)) > 1.0e-7f || std::abs (buffer.getSample (1, i)) > 1.0e-7f)
                return i;
        return -1;
    }

    void expectSame (const char* what) const
    {
        SCOPED_TRACE (what);
        EXPECT_LT (differenceDb(), -80.0);
        EXPECT_EQ (firstSound (ours), firstSound (theirs));
        EXPECT_GT (theirs.getMagnitude (0, theirs.getNumSamples()), 1.0e-4f) << "the case makes no sound";
        EXPECT_TRUE (allFinite (ours));
    }

    MorvantisSynthAudioProcessor processor;
    reference::ReferenceEngine reference { processor.getParameterReferences() };
    double rate;
    int block;
    juce::AudioBuffer<float> ours { 2, 0 }, theirs { 2, 0 };
};

std::vector<TimedEvent> chord (std::initializer_list<int> notes, int start, int length, int velocity = 100)
{
    std::vector<TimedEvent> events;
    int offset = 0;
    for (auto note : notes)
    {
        events.push_back (noteOn (start + offset, note, velocity));
        events.push_back (noteOff (start + length + offset, note));
        offset += 37; // onsets inside blocks, never on a block boundary
    }
    return events;
}
} // namespace

TEST (EngineComparison, SoundsLikeTheReferenceAcrossPatches)
{
    struct Case { std::string name; Settings settings; };
    std::vector<Case> cases;

    const char* const waves[] { "sine", "saw", "square", "triangle", "pulse" };
    for (int wave = 0; wave < 5; ++wave)
        for (int unison = 1; unison <= 4; ++unison)
            cases.push_back ({ std::string (waves[wave]) + " x" + std::to_string (unison),
                               { { "osc1Wave", (float) wave }, { "osc1Unison", (float) unison }, { "osc1Detune", 23.0f },
                                 { "osc1Spread", 0.8f }, { "osc1PulseWidth", 0.17f }, { "osc2Wave", (float) ((wave + 2) % 5) },
                                 { "osc2Unison", (float) (5 - unison) }, { "osc2Spread", 0.3f }, { "osc2Octave", 1.0f } } });

    for (auto [wave, octave] : { std::pair { 0.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f } })
        cases.push_back ({ "sub " + std::to_string ((int) wave) + "/" + std::to_string ((int) octave),
                           { { "subWave", wave }, { "subOctave", octave }, { "subLevel", 0.7f }, { "osc1Level", 0.1f } } });
    cases.push_back ({ "noise", { { "noiseLevel", 0.4f }, { "noiseSpread", 0.5f }, { "osc2Level", 0.0f } } });
    cases.push_back ({ "drive 18 dB", { { "filterDrive", 18.0f }, { "osc1Unison", 3.0f } } });

    const char* const modes[] { "low-pass", "high-pass", "band-pass" };
    for (int mode = 0; mode < 3; ++mode)
        for (float cutoff : { 300.0f, 3000.0f, 12000.0f })
            for (float resonance : { 0.2f, 1.1f })
                cases.push_back ({ std::string (modes[mode]) + " " + std::to_string ((int) cutoff) + " q" + std::to_string (resonance),
                                   { { "filterType", (float) mode }, { "filterCutoff", cutoff }, { "filterResonance", resonance },
                                     { "filterDrive", 6.0f } } });

    for (const auto& c : cases)
    {
        Comparison comparison (c.settings);
        comparison.render (48000, chord ({ 48, 60, 64, 67, 71, 83 }, 100, 24000));
        comparison.expectSame (c.name.c_str());
    }
}

TEST (EngineComparison, SoundsLikeTheReferenceThroughAutomationWheelPedalAndRates)
{
    // Every continuous control moved mid-note: each ramps over 20 ms in both.
    {
        Comparison comparison ({ { "osc1Unison", 3.0f }, { "osc2Unison", 2.0f }, { "noiseLevel", 0.1f } });
        auto& state = comparison.processor.getValueTreeState();
        comparison.render (48000, chord ({ 50, 57, 62 }, 0, 40000), [&state] (int at)
        {
            if (at == 9728)
                for (auto [id, value] : { std::pair { "filterCutoff", 900.0f }, { "osc1Level", 0.3f }, { "osc2Detune", 40.0f },
                                          { "osc1Spread", 0.1f }, { "osc2PulseWidth", 0.8f }, { "noiseSpread", 0.0f },
                                          { "filterResonance", 1.0f }, { "filterDrive", 12.0f }, { "osc1Fine", 37.0f },
                                          { "subOctave", 1.0f }, { "ampSustain", 0.3f } })
                    setRawParameter (state, id, value);
        });
        comparison.expectSame ("automation");
    }

    // The pitch wheel, and the sustain pedal holding released notes.
    {
        Comparison comparison ({});
        auto events = chord ({ 60, 64 }, 0, 12000);
        events.push_back (pitchWheel (6000, 0));
        events.push_back (pitchWheel (15000, 12000));
        events.push_back (controller (11000, 64, 127));
        events.push_back (controller (30000, 64, 0));
        std::sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.sample < b.sample; });
        comparison.render (72000, events);
        comparison.expectSame ("wheel and pedal");
    }

    // Other rates and block sizes, including one sample at a time.
    for (auto [rate, block] : { std::pair { 44100.0, 1 }, { 96000.0, 67 }, { 22050.0, 512 } })
    {
        Comparison comparison ({ { "osc1Unison", 2.0f } }, rate, block);
        comparison.render ((int) rate / 2, chord ({ 55, 62, 69 }, 10, (int) rate / 4));
        comparison.expectSame (("rate " + std::to_string ((int) rate) + ", block " + std::to_string (block)).c_str());
    }
}

TEST (EngineComparison, EveryFactoryProgramOnAChordSoundsLikeTheReference)
{
    for (int program = 0; program < PresetBank::size(); ++program)
    {
        SCOPED_TRACE (PresetBank::name (program));
        Comparison comparison ({});
        PresetBank::apply (comparison.processor.getValueTreeState(), program);
        comparison.processor.getEngine().prepare (48000.0, 512, 2);
        comparison.reference.prepare (48000.0, 512, 2);
        comparison.render (36000, chord ({ 57, 64, 69, 72 }, 50, 24000));
        EXPECT_LT (comparison.differenceDb(), -80.0);
        EXPECT_EQ (Comparison::firstSound (comparison.ours), Comparison::firstSound (comparison.theirs));
    }
}

TEST (EngineComparison, AGlideOnATakenOverVoiceSoundsLikeTheReference)
{
    // Stealing is where glide happens: the seventeenth note takes the oldest voice. The
    // voices themselves are compared, since the engine fades the taken note's old sound out.
    MorvantisSynthAudioProcessor processor;
    for (auto [id, value] : { std::pair { "glide", 0.3f }, { "osc1Unison", 2.0f }, { "ampRelease", 1.0f } })
        setRawParameter (processor.getValueTreeState(), id, value);
    SynthVoice ours (processor.getParameterReferences(), 3);
    reference::ReferenceVoice theirs (processor.getParameterReferences(), 3);
    ours.prepare ({ 48000.0, 256, 2 });
    theirs.prepare ({ 48000.0, 256, 2 });

    juce::AudioBuffer<float> a (2, 48000), b (2, 48000);
    a.clear();
    b.clear();
    const auto play = [&] (int start, int length)
    {
        for (int at = start; at < start + length; at += 256)
        {
            ours.renderNextBlock (a, at, std::min (256, start + length - at));
            theirs.renderNextBlock (b, at, std::min (256, start + length - at));
        }
    };
    ours.startNote (1, 48, 0.9f, 8192, 1);
    theirs.startNote (1, 48, 0.9f, 8192, 1);
    play (0, 9000);
    ours.startNote (1, 67, 0.8f, 4000, 2);
    theirs.startNote (1, 67, 0.8f, 4000, 2);
    play (9000, 39000);

    double difference = 0.0, signal = 0.0;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 48000; ++i)
        {
            difference += std::pow ((double) a.getSample (channel, i) - b.getSample (channel, i), 2.0);
            signal += std::pow ((double) b.getSample (channel, i), 2.0);
        }
    EXPECT_LT (10.0 * std::log10 (difference / signal + 1.0e-30), -80.0);
}

} // namespace morvantis::test
