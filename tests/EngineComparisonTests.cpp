// The instrument's engine against the plain per-sample reference it was vectorised from
// (tests/reference, frozen): the same notes on the same parameters must sound the same.
//
// The error is measured where a listener would hear a fault: the RMS of the difference in
// every 64-sample window, relative to the RMS of the reference over the whole render, and the
// worst window counts. A render quieter than -20 dBFS (a high-pass far above its notes leaves
// only a remainder of them) is measured against -20 dBFS instead: its error is the float
// rounding of the sources it was filtered from (the phases, sine and tanh differ in their last
// bit), some 140 dB below full scale, and no finer than that. Two budgets:
//   - controls held still: below -120 dB. The engine then differs from the oracle only by
//     the rounding of its sine and tanh approximations;
//   - a control moving: below -90 dB. A moving cutoff gives the filter coefficients per sample
//     from tanTurns() instead of the library's tan.
// Every case runs on each vector path the processor has, and the paths agree to the bit.

#include "TestHelpers.h"

#include "presets/PresetBank.h"
#include "reference/ReferenceEngine.h"
#include "synth/FilterLanes.h"
#include "synth/SoundKernels.h"

#include <random>

namespace morvantis::test
{
namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

constexpr double heldBudgetDb = -120.0, movingBudgetDb = -90.0;

std::vector<VectorPath> availablePaths()
{
    std::vector<VectorPath> paths { VectorPath::baseline };
    if (isVectorPathAvailable (VectorPath::avx2))
        paths.push_back (VectorPath::avx2);
    return paths;
}

/** Puts the path in use back as it was. */
struct PathRestorer
{
    VectorPath saved = getVectorPath();
    ~PathRestorer() { setVectorPath (saved); }
};

/** The engine on every vector path and the reference, on the parameters of one processor,
    fed the same MIDI block by block. */
struct Comparison
{
    explicit Comparison (const Settings& settings, double sampleRate = 48000.0, int blockSize = 512, int program = -1)
        : rate (sampleRate), block (blockSize)
    {
        if (program >= 0)
            PresetBank::apply (processor.getValueTreeState(), program);
        for (const auto& [id, value] : settings)
            setRawParameter (processor.getValueTreeState(), id, value);
        for (auto path : availablePaths())
        {
            engines.push_back (std::make_unique<SynthEngine> (processor.getParameterReferences()));
            engines.back()->prepare (rate, block, 2);
            ours.emplace_back (2, 0);
            enginePaths.push_back (path);
        }
        reference.prepare (rate, block, 2);
    }

    /** Renders all; events at absolute sample positions; `between` runs before each block. */
    void render (int numSamples, const std::vector<TimedEvent>& events, const std::function<void (int)>& between = {})
    {
        PathRestorer restorer;
        const auto offset = theirs.getNumSamples();
        theirs.setSize (2, offset + numSamples, true, true);
        for (auto& buffer : ours)
            buffer.setSize (2, offset + numSamples, true, true);

        juce::AudioBuffer<float> scratch (2, block);
        for (int start = 0; start < numSamples; start += block)
        {
            if (between)
                between (offset + start);
            const auto length = std::min (block, numSamples - start);
            juce::MidiBuffer midi;
            for (const auto& event : events)
                if (event.sample >= offset + start && event.sample < offset + start + length)
                    midi.addEvent (event.message, event.sample - offset - start);

            scratch.setSize (2, length, false, false, true);
            for (size_t e = 0; e < engines.size(); ++e)
            {
                setVectorPath (enginePaths[e]);
                scratch.clear();
                engines[e]->render (scratch, midi);
                for (int channel = 0; channel < 2; ++channel)
                    ours[e].copyFrom (channel, offset + start, scratch, channel, 0, length);
            }
            scratch.clear();
            reference.render (scratch, midi);
            for (int channel = 0; channel < 2; ++channel)
                theirs.copyFrom (channel, offset + start, scratch, channel, 0, length);
        }
    }

    /** The worst 64-sample window's RMS difference over the reference's RMS over everything, dB. */
    double worstWindowDb (const juce::AudioBuffer<float>& engine) const
    {
        constexpr int window = 64;
        constexpr double quietest = 0.1 * 0.1; // -20 dBFS, as a power
        double signal = 0.0, worst = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < theirs.getNumSamples(); ++i)
                signal += std::pow ((double) theirs.getSample (channel, i), 2.0);
        signal = std::max (signal / (2.0 * theirs.getNumSamples()), quietest);

        for (int start = 0; start < theirs.getNumSamples(); start += window)
        {
            const auto length = std::min (window, theirs.getNumSamples() - start);
            double difference = 0.0;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = start; i < start + length; ++i)
                    difference += std::pow ((double) engine.getSample (channel, i) - theirs.getSample (channel, i), 2.0);
            worst = std::max (worst, difference / (2.0 * length));
        }
        return signal > 0.0 ? 10.0 * std::log10 (worst / signal + 1.0e-30) : (worst > 0.0 ? 0.0 : -300.0);
    }

    static int firstSound (const juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (0, i)) > 1.0e-7f || std::abs (buffer.getSample (1, i)) > 1.0e-7f)
                return i;
        return -1;
    }

    static bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int channel = 0; channel < 2; ++channel)
            if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    /** Within the budget on every path, starting on the reference's sample, the paths identical. */
    void expectSame (const std::string& what, double budgetDb) const
    {
        SCOPED_TRACE (what);
        EXPECT_GT (theirs.getMagnitude (0, theirs.getNumSamples()), 1.0e-4f) << "the case makes no sound";
        std::cout << "  " << what << ": worst window " << juce::String (worstWindowDb (ours.front()), 1) << " dB (budget "
                  << budgetDb << ")\n";
        for (size_t e = 0; e < ours.size(); ++e)
        {
            SCOPED_TRACE (enginePaths[e] == VectorPath::avx2 ? "AVX2 path" : "baseline path");
            EXPECT_LT (worstWindowDb (ours[e]), budgetDb);
            EXPECT_EQ (firstSound (ours[e]), firstSound (theirs));
            EXPECT_TRUE (allFinite (ours[e]));
            EXPECT_TRUE (sameBits (ours[e], ours.front())) << "the vector paths differ";
        }
    }

    MorvantisSynthAudioProcessor processor;
    std::vector<std::unique_ptr<SynthEngine>> engines;
    std::vector<VectorPath> enginePaths;
    reference::ReferenceEngine reference { processor.getParameterReferences() };
    double rate;
    int block;
    std::vector<juce::AudioBuffer<float>> ours;
    juce::AudioBuffer<float> theirs { 2, 0 };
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

void sortByTime (std::vector<TimedEvent>& events)
{
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.sample < b.sample; });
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
        comparison.expectSame (c.name, heldBudgetDb);
    }
}

TEST (EngineComparison, SoundsLikeTheReferenceWhileControlsMove)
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
        comparison.expectSame ("automation", movingBudgetDb);
    }

    // The cutoff swept block by block, as host automation draws it.
    {
        Comparison comparison ({ { "filterResonance", 1.0f }, { "osc1Unison", 2.0f } });
        auto& state = comparison.processor.getValueTreeState();
        comparison.render (48000, chord ({ 45, 52, 57 }, 0, 40000), [&state] (int at)
        {
            setRawParameter (state, "filterCutoff", 200.0f * std::pow (2.0f, 6.5f * (float) at / 48000.0f));
        });
        comparison.expectSame ("cutoff sweep", movingBudgetDb);
    }

    // The pitch wheel, and the sustain pedal holding released notes.
    {
        Comparison comparison ({});
        auto events = chord ({ 60, 64 }, 0, 12000);
        events.push_back (pitchWheel (6000, 0));
        events.push_back (pitchWheel (15000, 12000));
        for (int at = 20000; at < 26000; at += 96)
            events.push_back (pitchWheel (at, 8192 + (at - 20000)));
        events.push_back (controller (11000, 64, 127));
        events.push_back (controller (30000, 64, 0));
        sortByTime (events);
        comparison.render (72000, events);
        comparison.expectSame ("wheel and pedal", movingBudgetDb);
    }
}

TEST (EngineComparison, SoundsLikeTheReferenceAtOtherRatesAndBlockSizes)
{
    // Including one sample at a time.
    for (auto [rate, block] : { std::pair { 44100.0, 1 }, { 96000.0, 67 }, { 22050.0, 512 } })
    {
        Comparison comparison ({ { "osc1Unison", 2.0f } }, rate, block);
        comparison.render ((int) rate / 2, chord ({ 55, 62, 69 }, 10, (int) rate / 4));
        comparison.expectSame ("rate " + std::to_string ((int) rate) + ", block " + std::to_string (block), heldBudgetDb);
    }
}

TEST (EngineComparison, EveryFactoryProgramOnAChordSoundsLikeTheReference)
{
    for (int program = 0; program < PresetBank::size(); ++program)
    {
        Comparison comparison ({}, 48000.0, 512, program);
        comparison.render (36000, chord ({ 57, 64, 69, 72 }, 50, 24000));
        comparison.expectSame (PresetBank::name (program).toStdString(), heldBudgetDb);
    }
}

// A chord on a full pool: every taken note fades out beside the new one, in both.
TEST (EngineComparison, AFullPoolTakingVoicesSoundsLikeTheReference)
{
    for (int steals : { 1, 8, 16 })
    {
        Comparison comparison ({ { "ampRelease", 1.0f }, { "osc1Unison", 2.0f } });
        std::vector<TimedEvent> events;
        for (int i = 0; i < 16; ++i)
            events.push_back (noteOn (10 + i * 5, 36 + i * 2));
        for (int i = 0; i < steals; ++i)
            events.push_back (noteOn (12100, 60 + i)); // all on one sample
        comparison.render (24000, events);
        comparison.expectSame (std::to_string (steals) + " taken at once", heldBudgetDb);
    }
}

// Glide happens where a sounding voice is taken for a new note: through the engine, stretch
// by stretch beside other voices.
TEST (EngineComparison, GlidingOnTakenVoicesSoundsLikeTheReference)
{
    Comparison comparison ({ { "glide", 0.3f }, { "osc1Unison", 4.0f }, { "osc2Unison", 4.0f }, { "ampRelease", 1.0f } });
    std::vector<TimedEvent> events;
    for (int i = 0; i < 16; ++i)
        events.push_back (noteOn (i * 3, 40 + i));
    for (int i = 0; i < 6; ++i)
        events.push_back (noteOn (9000 + i * 1500, 70 - i * 3, 90));
    comparison.render (36000, events);
    comparison.expectSame ("glide", movingBudgetDb);
}

// Noise held at level 0 is not rendered; its sequence moves on, and is right the moment it is
// turned up.
TEST (EngineComparison, NoiseTurnedUpAfterSilenceSoundsLikeTheReference)
{
    Comparison comparison ({ { "noiseLevel", 0.0f }, { "noiseSpread", 0.6f }, { "osc1Level", 0.05f } });
    auto& state = comparison.processor.getValueTreeState();
    comparison.render (48000, chord ({ 48, 55, 64 }, 100, 40000), [&state] (int at)
    {
        if (at == 19968)
            setRawParameter (state, "noiseLevel", 0.5f);
    });
    comparison.expectSame ("noise after silence", heldBudgetDb);
}

// The lanes run each channel's filter exactly as the filter itself would: the same samples,
// to the bit, for any mix of modes, coefficients held or moving, on every path.
TEST (EngineComparison, FilterLanesGiveTheScalarFiltersSamplesToTheBit)
{
    PathRestorer restorer;
    std::mt19937 random (17);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f), cutoff (30.0f, 20000.0f), q (0.1f, 1.2f);
    constexpr int channels = 21, n = stretchLength;

    for (auto path : availablePaths())
    {
        SCOPED_TRACE (path == VectorPath::avx2 ? "AVX2 path" : "baseline path");
        setVectorPath (path);

        std::vector<StateVariableFilter> filters (channels), scalar (channels);
        std::vector<std::array<float, n>> input (channels), gain (channels), g (channels), gR (channels), h (channels);
        for (int c = 0; c < channels; ++c)
        {
            filters[(size_t) c].prepare (48000.0);
            filters[(size_t) c].setType (static_cast<StateVariableFilter::Type> (c % 3));
            filters[(size_t) c].setCutoffFrequency (cutoff (random));
            filters[(size_t) c].setResonance (q (random));
            scalar[(size_t) c] = filters[(size_t) c];
        }

        for (int round = 0; round < 6; ++round)
        {
            FilterLanes lanes;
            std::vector<std::array<float, n>> out (channels), expected (channels);
            std::vector<FilterLanes::MovingCoefficients> moving (channels);
            for (int c = 0; c < channels; ++c)
            {
                const auto i = (size_t) c;
                for (int k = 0; k < n; ++k)
                {
                    input[i][(size_t) k] = signal (random);
                    gain[i][(size_t) k] = 0.5f + 0.5f * signal (random);
                    g[i][(size_t) k] = 0.01f + 2.0f * (0.5f + 0.5f * signal (random));
                    gR[i][(size_t) k] = g[i][(size_t) k] + 1.0f / q (random);
                    h[i][(size_t) k] = 1.0f / (1.0f + (gR[i][(size_t) k] - g[i][(size_t) k]) * g[i][(size_t) k] + g[i][(size_t) k] * g[i][(size_t) k]);
                }
                out[i].fill (0.0f);
                moving[i] = { g[i].data(), gR[i].data(), h[i].data() };
                const auto moves = (c + round) % 4 == 0;
                lanes.add (filters[i], 0, input[i].data(), moves ? &moving[i] : nullptr, gain[i].data(), out[i].data(), nullptr);

                // What the filter alone makes of the same input.
                auto& alone = scalar[i];
                for (int k = 0; k < n; ++k)
                {
                    const auto y = moves ? alone.select (filterStep (input[i][(size_t) k], g[i][(size_t) k], gR[i][(size_t) k], h[i][(size_t) k],
                                                                      alone.stateOne (0), alone.stateTwo (0)))
                                         : alone.processSample (0, input[i][(size_t) k]);
                    expected[i][(size_t) k] = 0.0f + y * gain[i][(size_t) k];
                }
            }
            lanes.process (n);

            for (int c = 0; c < channels; ++c)
            {
                ASSERT_EQ (std::memcmp (out[(size_t) c].data(), expected[(size_t) c].data(), sizeof (float) * n), 0)
                    << "channel " << c << ", round " << round;
                EXPECT_EQ (filters[(size_t) c].stateOne (0), scalar[(size_t) c].stateOne (0));
                EXPECT_EQ (filters[(size_t) c].stateTwo (0), scalar[(size_t) c].stateTwo (0));
            }
        }
    }
}

} // namespace morvantis::test
