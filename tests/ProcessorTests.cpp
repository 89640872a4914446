#include "TestHelpers.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace morvantis::test
{

TEST (Processor, IdentityAndBuses)
{
    MorvantisSynthAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Morvantis Synth");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    auto* output = processor.getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabledByDefault());
}

TEST (Processor, AcceptsOnlyMonoOrStereoOutputWithoutInput)
{
    MorvantisSynthAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    struct Case { Set input; Set output; bool accepted; };
    const Case cases[] {
        { Set::disabled(), Set::stereo(), true },
        { Set::disabled(), Set::mono(), true },
        { Set::disabled(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), false },
        { Set::mono(), Set::mono(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.input.getDescription() + " -> " + c.output.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        if (! c.input.isDisabled())
            layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (Processor, TailLengthCoversReleaseAndReverb)
{
    struct Case { float mix, size, release; double expected; };
    const Case cases[] {
        { 0.005f, 1.0f, 2.0f, 2.0 },
        { 0.0f, 1.0f, 0.5f, 0.5 },
        { 0.5f, 0.5f, 1.5f, 7.0 },
        { 0.5f, 0.0f, 3.0f, 3.0 },
        { 0.85f, 1.0f, 20.0f, 20.0 },
    };

    for (const auto& c : cases)
    {
        MorvantisSynthAudioProcessor processor;
        auto& state = processor.getValueTreeState();
        setRawParameter (state, "reverbMix", c.mix);
        setRawParameter (state, "reverbSize", c.size);
        setRawParameter (state, "ampRelease", c.release);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.expected, 1.0e-5) << c.mix << " " << c.size << " " << c.release;
    }
}

TEST (Processor, ReverbLevelsFollowTheMix)
{
    struct Case { float mix, wet, dry; };
    for (const auto& c : { Case { 0.0f, 0.0f, 1.0f }, Case { 0.85f, 0.85f, 0.762f }, Case { 0.5f, 0.5f, 0.86f } })
    {
        const auto p = MorvantisSynthAudioProcessor::reverbParametersFor (0.3f, 0.4f, 0.6f, c.mix);
        EXPECT_FLOAT_EQ (p.wetLevel, c.wet);
        EXPECT_FLOAT_EQ (p.dryLevel, c.dry);
        EXPECT_FLOAT_EQ (p.roomSize, 0.3f);
        EXPECT_FLOAT_EQ (p.damping, 0.4f);
        EXPECT_FLOAT_EQ (p.width, 0.6f);
        EXPECT_FLOAT_EQ (p.freezeMode, 0.0f);
    }

    // Heard: without reverb a short note ends in silence (once the DC blocker's infrasonic
    // settling, about 30 ms long, has passed); with it, the space rings on.
    for (float mix : { 0.0f, 0.5f })
    {
        SCOPED_TRACE (mix);
        ProcessorHarness harness;
        harness.set ("reverbMix", mix);
        harness.set ("ampRelease", 0.005f);
        const auto out = harness.render (48000, { noteOn (0, 60), noteOff (4800, 60) });
        const auto tailDb = rmsDb (out, 0, 24000, 24000);
        if (mix == 0.0f)
            EXPECT_TRUE (isSilent (out, 24000, 24000, 1.0e-6f)) << out.getMagnitude (0, 24000, 24000);
        else
            EXPECT_GT (tailDb, -70.0f);
    }
}

TEST (Processor, TheReverbRestsOnlyOnceItsTailIsFarBelowHearing)
{
    for (float size : { 1.0f, 0.62f, 0.0f })
    {
        SCOPED_TRACE (size);
        ProcessorHarness harness (48000.0, 512);
        harness.set ("reverbSize", size);
        harness.set ("reverbMix", 0.85f);
        harness.set ("reverbDamping", 0.0f);
        harness.set ("masterLevel", 0.0f);
        harness.set ("ampRelease", 0.005f);
        harness.render (24000, { noteOn (0, 48, 127), noteOn (0, 55, 127), noteOn (0, 64, 127), noteOff (20000, 48),
                                 noteOff (20000, 55), noteOff (20000, 64) });

        // Until it rests, the tail keeps sounding; the last blocks before are already inaudible.
        float lastPeak = 1.0f;
        int blocks = 0;
        while (! harness.processor.isIdle() && blocks < 120 * 48000 / 512)
        {
            lastPeak = peakAbs (harness.render (512));
            ++blocks;
        }
        ASSERT_TRUE (harness.processor.isIdle());
        EXPECT_LT (lastPeak, 1.0e-6f);
        EXPECT_LT (blocks * 512 / 48000.0, 60.0);
        EXPECT_TRUE (isSilent (harness.render (4800), 0, 4800, 0.0f));

        // A note wakes it, reverb and all.
        const auto woken = harness.render (48000, { noteOn (0, 60), noteOff (4800, 60) });
        EXPECT_FALSE (harness.processor.isIdle());
        EXPECT_GT (rmsDb (woken, 0, 24000, 24000), -70.0f);
    }
}

TEST (Processor, MasterGainIsSmoothedOver20Milliseconds)
{
    // Two identical instruments; one drops from 0 dB to -60 dB. atanh of the
    // output ratio is the gain the second one applied to each sample.
    ProcessorHarness reference, changed;
    for (auto* h : { &reference, &changed })
    {
        h->set ("masterLevel", 0.0f);
        h->set ("reverbMix", 0.0f);
        h->set ("ampSustain", 1.0f);
        h->set ("osc1Level", 0.1f);
        h->prepareAgain();
    }

    const auto a1 = reference.render (4800, { noteOn (0, 57) });
    const auto b1 = changed.render (4800, { noteOn (0, 57) });
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (a1.getSample (0, i), b1.getSample (0, i));

    changed.set ("masterLevel", -60.0f);
    const auto a2 = reference.render (2048);
    const auto b2 = changed.render (2048);

    std::vector<double> gains;
    for (int i = 0; i < 2048; ++i)
    {
        const auto x = std::atanh ((double) a2.getSample (0, i));
        const auto y = std::atanh ((double) b2.getSample (0, i));
        if (std::abs (x) > 1.0e-3)
            gains.push_back (y / x);
        else
            gains.push_back (std::nan (""));
    }

    // Linear from 1 to 0.001 over 960 samples.
    for (int i : { 0, 240, 480, 720, 959, 1000, 2000 })
    {
        if (std::isnan (gains[(size_t) i]))
            continue;
        const auto expected = i >= 959 ? 0.001 : 1.0 + (0.001 - 1.0) * (i + 1) / 960.0;
        EXPECT_NEAR (gains[(size_t) i], expected, 2.0e-3) << i;
    }

    EXPECT_EQ (juce::Decibels::decibelsToGain (-100.0f), 0.0f);
}

TEST (Processor, SoftClipperNeverExceedsFullScale)
{
    ProcessorHarness harness;
    for (auto [id, value] : { std::pair { "masterLevel", 0.0f }, { "osc1Level", 1.0f }, { "osc2Level", 1.0f },
                              { "subLevel", 1.0f }, { "noiseLevel", 1.0f }, { "filterDrive", 18.0f },
                              { "osc1Unison", 4.0f }, { "osc2Unison", 4.0f }, { "reverbMix", 0.85f } })
        harness.set (id, value);

    std::vector<TimedEvent> chord;
    for (int note = 36; note < 52; ++note)
        chord.push_back (noteOn (0, note, 127));
    const auto out = harness.render (48000, chord);

    EXPECT_TRUE (harness.finiteBeforeClipper());
    EXPECT_GT (harness.peakBeforeClipper(), 1.0f) << "the case never drives the clipper";
    EXPECT_TRUE (allFinite (out));
    EXPECT_LE (peakAbs (out), 1.0f);
    EXPECT_GT (peakAbs (out), 0.9f);
}

TEST (Processor, NoDcReachesTheOutputAndTheBassIsKept)
{
    const auto dcDb = [] (const juce::AudioBuffer<float>& out, int channel, int start, int length)
    {
        double sum = 0.0;
        for (int i = start; i < start + length; ++i)
            sum += out.getSample (channel, i);
        return 20.0 * std::log10 (std::abs (sum / length) + 1.0e-12);
    };

    // "05 Lunar Glass": a sine and its octave, driven and reverberated, is asymmetric.
    {
        ProcessorHarness harness;
        harness.processor.setCurrentProgram (4);
        const auto out = harness.render (4 * 48000, { noteOn (0, 60), noteOn (0, 64), noteOn (0, 67) });
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_GT (rmsDb (out, channel, 48000, 3 * 48000), -30.0f);
            EXPECT_LT (dcDb (out, channel, 48000, 3 * 48000), -60.0) << "channel " << channel;
        }
    }

    // A narrow pulse is mostly DC (at the default output level, which the clipper leaves nearly linear).
    {
        ProcessorHarness harness;
        for (auto [id, value] : { std::pair { "osc1Wave", 4.0f }, { "osc1PulseWidth", 0.05f }, { "osc2Level", 0.0f },
                                  { "subLevel", 0.0f } })
            harness.set (id, value);
        const auto out = harness.render (3 * 48000, { noteOn (0, 45) });
        EXPECT_LT (dcDb (out, 0, 48000, 2 * 48000), -60.0);
    }

    // A 41 Hz sine keeps its level: the blocker sits far below anything musical.
    {
        ProcessorHarness harness;
        for (auto [id, value] : { std::pair { "osc1Wave", 0.0f }, { "osc1Level", 0.01f }, { "osc2Level", 0.0f },
                                  { "subLevel", 0.0f }, { "reverbMix", 0.0f }, { "masterLevel", 0.0f },
                                  { "ampAttack", 0.001f }, { "ampDecay", 0.001f }, { "ampSustain", 1.0f } })
            harness.set (id, value);
        const auto out = harness.render (3 * 48000, { noteOn (0, 28, 127) });
        // The dry path doubles the voice (JUCE's reverb scales its dry level by 2).
        EXPECT_NEAR (juce::Decibels::gainToDecibels (out.getRMSLevel (0, 48000, 2 * 48000) * std::sqrt (2.0f) / 0.02f), 0.0f, 0.1f);
    }
}

TEST (Processor, MonoAndStereoOutputs)
{
    ProcessorHarness mono (48000.0, 512, 1);
    mono.set ("osc1Unison", 4);
    const auto monoOut = mono.render (24000, { noteOn (0, 60) });
    EXPECT_EQ (mono.processor.getTotalNumOutputChannels(), 1);
    EXPECT_TRUE (mono.finiteBeforeClipper());
    EXPECT_TRUE (allFinite (monoOut));
    EXPECT_GT (rmsDb (monoOut, 0, 4800, 19200), -40.0f);

    ProcessorHarness stereo;
    stereo.set ("osc1Unison", 4);
    stereo.set ("osc1Spread", 1.0f);
    const auto stereoOut = stereo.render (24000, { noteOn (0, 60) });
    juce::AudioBuffer<float> difference (1, 24000);
    difference.copyFrom (0, 0, stereoOut, 0, 0, 24000);
    difference.addFrom (0, 0, stereoOut, 1, 0, 24000, -1.0f);
    EXPECT_GT (rmsDb (difference, 0, 4800, 19200), -40.0f);
}

TEST (Processor, ZeroSampleBlockStillAppliesItsMidi)
{
    ProcessorHarness harness;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    harness.processor.processBlock (empty, midi);
    EXPECT_EQ (harness.processor.getEngine().getNumActiveVoices(), 1);
    EXPECT_EQ (midi.getNumEvents(), 1);

    juce::AudioBuffer<float> noChannels (0, 64);
    harness.processor.processBlock (noChannels, midi);
    EXPECT_EQ (harness.processor.getEngine().getNumActiveVoices(), 2);

    const auto out = harness.render (4800);
    EXPECT_GT (rmsDb (out, 0, 2400, 2400), -40.0f);

    harness.processor.releaseResources();
    EXPECT_EQ (harness.processor.getEngine().getNumActiveVoices(), 0);
}

// A number that is not finite anywhere upstream of the output (a voice's filter, the DC
// blocker, the reverb) must not reach the speakers as the clipper would make it (+1: full-scale
// DC). That block comes out silent, the state that carried it is cleared, and the sound goes on.
TEST (Processor, ANumberThatIsNotFiniteIsSilencedAndClearedWhereItLives)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* where;
        std::function<void (MorvantisSynthAudioProcessor&)> inject;
        bool noteGoesOn; // a voice that carried it is stopped; the DC blocker and reverb are only cleared
    };
    const Case cases[] {
        { "a voice's filter", [nan] (auto& p) { p.getEngine().getVoice (0).getFilter().stateOne (0) = nan; }, false },
        { "the DC blocker", [nan] (auto& p)
          {
              juce::AudioBuffer<float> poison (2, 1);
              poison.setSample (0, 0, nan);
              poison.setSample (1, 0, 0.0f);
              p.getDcBlocker().process (poison);
          }, true },
        { "the reverb", [] (auto& p)
          {
              // Long enough to reach every line's output.
              juce::AudioBuffer<float> poison (2, 2048);
              poison.clear();
              poison.setSample (0, 0, std::numeric_limits<float>::infinity());
              p.getReverb().processStereo (poison.getWritePointer (0), poison.getWritePointer (1), 2048);
          }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        ProcessorHarness harness (48000.0, 512);
        harness.set ("reverbMix", 0.3f);
        harness.render (24000, { noteOn (0, 57) });
        ASSERT_TRUE (harness.finiteBeforeClipper());

        c.inject (harness.processor);
        const auto faulty = harness.render (512);
        EXPECT_FALSE (harness.processor.getLastLevelBeforeClipper().finite);
        EXPECT_EQ (harness.processor.getNumBlocksSilencedByFaults(), 1);
        EXPECT_TRUE (isSilent (faulty, 0, 512, 0.0f)) << "the faulty block must come out as silence, not as the clipper's +-1";

        const auto after = harness.render (24000);
        EXPECT_EQ (harness.processor.getNumBlocksSilencedByFaults(), 1) << "the fault stayed";
        EXPECT_TRUE (harness.processor.getLastLevelBeforeClipper().finite);
        EXPECT_TRUE (allFinite (after));
        if (c.noteGoesOn)
            EXPECT_GT (rmsDb (after, 0, 12000, 12000), -40.0f) << "the note was lost with the fault";
        else
            EXPECT_EQ (harness.processor.getEngine().getNumActiveVoices(), 0);
    }
}

// Hosts may prepare again without releasing first, while notes sound (JUCE allows it). For
// the rate and block size it already has, nothing changes: a glide, the filters, the reverb
// and the DC blocker go on as they were.
TEST (Processor, PreparingAgainForWhatItHasChangesNothing)
{
    const auto play = [] (bool prepareAgain)
    {
        ProcessorHarness harness (48000.0, 256);
        harness.set ("glide", 0.4f);
        harness.set ("reverbMix", 0.4f);
        std::vector<TimedEvent> events;
        for (int i = 0; i < 16; ++i)
            events.push_back (noteOn (i * 100, 40 + i));
        events.push_back (noteOn (6000, 76)); // takes a sounding voice: it glides
        auto first = harness.render (9000, events);
        if (prepareAgain)
            harness.prepareAgain();
        return harness.render (24000);
    };

    const auto steady = play (false), prepared = play (true);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (steady.getReadPointer (channel), prepared.getReadPointer (channel), sizeof (float) * 24000), 0)
            << "channel " << channel;
}

// At a new rate the notes end with a short fade, not a cut.
TEST (Processor, PreparingForANewRateFadesTheNotesOut)
{
    ProcessorHarness harness (48000.0, 256);
    harness.set ("reverbMix", 0.0f);
    harness.set ("osc1Wave", 0.0f);
    const auto before = harness.render (24000, { noteOn (0, 69), noteOn (0, 76) });
    const auto stepBefore = largestStep (before, 12000, 12000);

    harness.sampleRate = 96000.0;
    harness.processor.setRateAndBufferSizeDetails (96000.0, 256);
    harness.prepareAgain();
    const auto after = harness.render (4800);

    EXPECT_EQ (harness.processor.getEngine().getNumActiveVoices(), 0);
    EXPECT_GT (after.getMagnitude (0, 0, 48), 0.01f) << "the notes were cut, not faded";
    EXPECT_LE (largestStep (after, 0, 4800), stepBefore) << "the fade is sharper than the notes themselves";
    EXPECT_LT (after.getMagnitude (960, 3840), 1.0e-3f) << "still sounding 10 ms on"; // the DC blocker's own tail
}

// A fresh instance on a track costs next to nothing from its first block: its reverb starts at
// rest, and once notes have ended and their tails settled, the DC blocker rests too.
TEST (Processor, AFreshInstanceStartsAtRestAndComesBackToRest)
{
    ProcessorHarness harness (48000.0, 512);
    EXPECT_TRUE (harness.processor.isIdle()) << "the reverb runs before anything was played";
    EXPECT_TRUE (isSilent (harness.render (4800), 0, 4800, 0.0f));
    EXPECT_TRUE (harness.processor.isIdle());
    EXPECT_TRUE (harness.processor.getDcBlocker().isSettled());

    harness.render (4800, { noteOn (0, 60), noteOff (2400, 60) });
    EXPECT_FALSE (harness.processor.isIdle());
    EXPECT_FALSE (harness.processor.getDcBlocker().isSettled());

    // The release (2.4 s), the reverb's tail and the DC blocker's own, all far below hearing.
    for (int second = 0; second < 60 && ! (harness.processor.isIdle() && harness.processor.getDcBlocker().isSettled()); ++second)
        harness.render (48000);
    EXPECT_TRUE (harness.processor.isIdle());
    EXPECT_TRUE (harness.processor.getDcBlocker().isSettled());
    EXPECT_TRUE (isSilent (harness.render (4800), 0, 4800, 0.0f));
}

} // namespace morvantis::test
