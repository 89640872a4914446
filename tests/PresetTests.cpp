/*
 * Checks the factory program bank through the processor alone, with no editor: program names and
 * index clamping, exact parameter values for stored and formula-derived programs, and the bank's
 * sound. The helpers compare every parameter in parameterIds against a partial map of expected raw
 * values, where any id left out must sit at its default. The parameterised suite renders each
 * program in turn through ProcessorHarness, and the last test renders every program and compares
 * each pair.
 */
#include "TestHelpers.h"

#include "presets/PresetBank.h"

#include <map>

namespace morvantis::test
{
namespace
{
using Values = std::map<juce::String, float>;

/** What a raw value becomes once a parameter has clamped and snapped it. */
float landed (juce::AudioProcessorValueTreeState& state, const juce::String& id, float raw)
{
    // Round-tripping through the normalised range applies the parameter's own clamping and
    // snapping, so an expected value outside the range, such as a detune formula that overshoots,
    // is compared with what the parameter can actually hold.
    auto* parameter = state.getParameter (id);
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (raw));
}

/** Every parameter equals `expected` where given and its default elsewhere. */
void expectParameters (MorvantisSynthAudioProcessor& processor, const Values& expected, float tolerance = 0.0f)
{
    // Every id is visited, not just those in the map, so a program that leaves a stale value
    // behind fails on a parameter it never mentions.
    auto& state = processor.getValueTreeState();
    for (const auto* id : parameterIds)
    {
        SCOPED_TRACE (id);
        auto* parameter = state.getParameter (id);
        const auto actual = state.getRawParameterValue (id)->load();
        const auto found = expected.find (id);
        // A default is stored normalised, so it is converted back to the raw range before the
        // comparison.
        const auto want = found != expected.end() ? landed (state, id, found->second)
                                                  : parameter->convertFrom0to1 (parameter->getDefaultValue());
        // A tolerance of zero means EXPECT_FLOAT_EQ, which allows a few units in the last place.
        // Otherwise the bound scales with the value but never falls below the tolerance itself: at
        // 1e-5, a cutoff of 4200 may be off by 0.042, while a level of 0.24 may be off by only
        // 1e-5.
        if (tolerance == 0.0f)
            EXPECT_FLOAT_EQ (actual, want);
        else
            EXPECT_NEAR (actual, want, tolerance * std::max (1.0f, std::abs (want)));
    }
}
} // namespace

TEST (PresetBank, Names)
{
    MorvantisSynthAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 114);

    // Indices out of range clamp to the ends of the bank: -3 gives the first name and 500 the
    // last. The pairs around 31/32, 63/64, 73/74 and 98/99 sit on either side of a boundary, and
    // 99 is the first name with three digits.
    const std::vector<std::pair<int, const char*>> cases {
        { 0, "01 Orbital Saw" }, { 31, "32 The Last Star" }, { 32, "33 Ion Storm" }, { 60, "61 Morvantis Machine" },
        { 63, "64 Beyond The Map" }, { 64, "65 Obsidian Parallax" }, { 73, "74 Quantum Parallax" },
        { 74, "75 Obsidian Monolith" }, { 113, "114 Quantum Mirage" }, { -3, "01 Orbital Saw" }, { 500, "114 Quantum Mirage" },
        { 5, "06 Solar Flare" }, { 98, "99 Fractured Undertow" }, { 99, "100 Infinite Undertow" },
    };
    for (const auto& [index, name] : cases)
        EXPECT_EQ (processor.getProgramName (index), name) << index;

    // Renaming is ignored, so the factory name stands.
    processor.changeProgramName (5, "My Flare");
    EXPECT_EQ (processor.getProgramName (5), "06 Solar Flare");
}

TEST (PresetBank, StoredProgramsLandExactlyAndResetTheRest)
{
    for (int index = 0; index < PresetBank::numStoredPrograms; ++index)
    {
        SCOPED_TRACE (PresetBank::name (index));
        MorvantisSynthAudioProcessor processor;
        // These two values are set before loading, so a program that did not reset the rest of the
        // state would leave them behind. The map below holds no masterLevel, so the program must
        // return it to its default.
        setRawParameter (processor.getValueTreeState(), "masterLevel", -3.0f);
        setRawParameter (processor.getValueTreeState(), "osc1Semitone", 5.0f);
        processor.setCurrentProgram (index);
        EXPECT_EQ (processor.getCurrentProgram(), index);

        Values expected;
        for (const auto& entry : PresetBank::storedEntries (index))
            expected[entry.parameterId] = entry.value;
        EXPECT_EQ (expected.count ("masterLevel"), 0u);
        expectParameters (processor, expected);
    }
}

TEST (PresetBank, StoredProgramsMatchTheirPublishedSettings)
{
    // Written out by hand from the published program sheet, independent of the bank's table.
    const std::vector<std::pair<int, Values>> cases {
        { 0, { { "osc1Wave", 1 }, { "osc1Level", 0.72f }, { "osc1Unison", 3 }, { "osc1Detune", 13 }, { "osc2Wave", 0 },
               { "osc2Level", 0.3f }, { "osc2Octave", -1 }, { "filterCutoff", 7200 }, { "filterResonance", 0.32f },
               { "ampAttack", 0.025f }, { "ampRelease", 2.8f }, { "reverbSize", 0.68f }, { "reverbDamping", 0.28f },
               { "reverbMix", 0.27f } } },
        { 8, { { "osc1Wave", 2 }, { "osc1Level", 0.74f }, { "osc1PulseWidth", 0.42f }, { "osc2Wave", 1 }, { "osc2Level", 0.25f },
               { "osc2Octave", -1 }, { "subWave", 0 }, { "subOctave", 1 }, { "subLevel", 0.65f }, { "filterCutoff", 980 },
               { "filterResonance", 0.35f }, { "filterDrive", 8.5f }, { "ampAttack", 0.012f }, { "ampDecay", 0.32f },
               { "ampSustain", 0.86f }, { "ampRelease", 1.5f }, { "reverbSize", 0.35f }, { "reverbDamping", 0.72f },
               { "reverbMix", 0.12f } } },
        { 23, { { "osc1Wave", 1 }, { "osc1Level", 0.46f }, { "osc1Octave", -2 }, { "osc1Unison", 4 }, { "osc1Detune", 33 },
                { "osc2Wave", 2 }, { "osc2Level", 0.25f }, { "osc2Octave", -1 }, { "subWave", 1 }, { "subOctave", 1 },
                { "subLevel", 0.72f }, { "filterCutoff", 420 }, { "filterResonance", 1.1f }, { "filterDrive", 14 },
                { "ampAttack", 0.4f }, { "ampRelease", 6.4f }, { "reverbSize", 0.8f }, { "reverbDamping", 0.7f },
                { "reverbMix", 0.33f } } },
        { 31, { { "osc1Wave", 0 }, { "osc1Level", 0.48f }, { "osc1Unison", 4 }, { "osc1Detune", 27 }, { "osc2Wave", 3 },
                { "osc2Level", 0.48f }, { "osc2Semitone", 7 }, { "noiseLevel", 0.1f }, { "filterCutoff", 3100 },
                { "filterResonance", 0.55f }, { "ampAttack", 2 }, { "ampDecay", 6 }, { "ampSustain", 0.62f },
                { "ampRelease", 16 }, { "reverbSize", 0.99f }, { "reverbDamping", 0.04f }, { "reverbWidth", 1 },
                { "reverbMix", 0.78f } } },
    };

    // The values are raw, and expectParameters lands each one through its parameter, so integer
    // choices such as a wave or unison count compare after snapping.
    for (const auto& [index, expected] : cases)
    {
        SCOPED_TRACE (index);
        MorvantisSynthAudioProcessor processor;
        processor.setCurrentProgram (index);
        expectParameters (processor, expected);
    }
}

TEST (PresetBank, DerivedProgramsFollowTheirFormulas)
{
    const Values program32 {
        { "osc1Wave", 0 }, { "osc2Wave", 3 }, { "osc1Unison", 2 }, { "osc2Unison", 1 }, { "osc1Detune", 8 },
        { "osc2Detune", 34.1f }, { "osc1Spread", 0.4f }, { "osc1Level", 0.46f }, { "osc2Level", 0.24f },
        { "osc2Octave", -1 }, { "osc2Fine", -52 }, { "filterType", 0 }, { "filterResonance", 0.34f }, { "noiseLevel", 0 },
        { "noiseSpread", 0.32f }, { "filterCutoff", 4200 }, { "filterDrive", 3 }, { "ampAttack", 0.003f },
        { "ampDecay", 0.25f }, { "ampSustain", 0.18f }, { "ampRelease", 1.4f }, { "glide", 0.03f }, { "reverbSize", 0.5f },
        { "reverbDamping", 0.28f }, { "reverbMix", 0.24f }, { "reverbWidth", 1 },
    };

    // Program 64 differs from 32 only where the tier enters.
    auto program64 = program32;
    program64["osc1Wave"] = 1;
    program64["osc2Wave"] = 0;
    program64["osc1Detune"] = 11.7f;
    program64["osc2Detune"] = 36.2f;
    program64["osc1Spread"] = 0.44f;
    program64["osc2Fine"] = -35;

    // 113: family 2, step 1, tier 2.
    const Values program113 {
        { "osc1Wave", 0 }, { "osc2Wave", 4 }, { "osc1Unison", 3 }, { "osc2Unison", 2 }, { "osc1Detune", 20.6f },
        { "osc2Detune", 34.0f }, { "osc1Spread", 0.55f }, { "osc1Level", 0.55f }, { "osc2Level", 0.32f },
        { "osc2Octave", 0 }, { "osc2Fine", -5 }, { "filterType", 2 }, { "filterResonance", 0.425f },
        { "noiseLevel", 0.08f }, { "noiseSpread", 0.4f }, { "subLevel", 0.315f }, { "subWave", 1 },
        { "filterCutoff", 890 }, { "filterDrive", 7.25f }, { "ampAttack", 0.02f }, { "ampDecay", 0.32f },
        { "ampSustain", 0.425f }, { "ampRelease", 2.25f }, { "reverbSize", 0.465f }, { "reverbDamping", 0.515f },
        { "reverbMix", 0.205f }, { "reverbWidth", 1 },
    };

    for (const auto& [index, expected] : { std::pair { 32, program32 }, { 64, program64 }, { 113, program113 } })
    {
        SCOPED_TRACE (index);
        MorvantisSynthAudioProcessor processor;
        processor.setCurrentProgram (index);
        // The tolerance is relative because these values are computed rather than stored.
        expectParameters (processor, expected, 1.0e-5f);
    }

    // The detune formula overshoots its range in 103 and 111; the parameter clamps it.
    for (int index : { 103, 111 })
    {
        MorvantisSynthAudioProcessor processor;
        processor.setCurrentProgram (index);
        // 50 is the value the test expects after the parameter clamps the overshoot.
        EXPECT_EQ (processor.getParameterReferences().osc1Detune->load(), 50.0f) << index;
    }
}

TEST (PresetBank, ProgramIndicesClampAndMasterLevelReturnsToDefault)
{
    MorvantisSynthAudioProcessor reference;
    reference.setCurrentProgram (113);

    // An index of -1 clamps to 0 and 200 clamps to 113. In both cases the masterLevel of -3 set
    // before loading must come back to -12.
    for (auto [requested, stored] : { std::pair { -1, 0 }, { 200, 113 } })
    {
        MorvantisSynthAudioProcessor processor;
        setRawParameter (processor.getValueTreeState(), "masterLevel", -3.0f);
        processor.setCurrentProgram (requested);
        EXPECT_EQ (processor.getCurrentProgram(), stored);
        EXPECT_EQ (processor.getParameterReferences().masterLevel->load(), -12.0f);
    }

    MorvantisSynthAudioProcessor last;
    last.setCurrentProgram (200);
    // Program 200 must match program 113 exactly on every raw value, not only in the index it
    // reports.
    for (const auto* id : parameterIds)
        EXPECT_EQ (last.getValueTreeState().getRawParameterValue (id)->load(),
                   reference.getValueTreeState().getRawParameterValue (id)->load()) << id;

    // A new instance starts at the defaults, not at program 0.
    MorvantisSynthAudioProcessor fresh;
    // The current program reads 0 even though no program was loaded: the parameters are still at
    // their defaults.
    EXPECT_EQ (fresh.getCurrentProgram(), 0);
    expectParameters (fresh, {});
}

/** Every program as a musician first hears it: a held chord, then its release and tail. */
class EveryProgram : public ::testing::TestWithParam<int> {};

TEST_P (EveryProgram, SoundsBoundedAndEndsInSilence)
{
    // A few factory sounds live high on the keyboard (sine and triangle through a
    // high-pass near 10 kHz), so the chord moves up by octaves until one is heard.
    for (int root : { 60, 72, 84, 96 })
    {
        ProcessorHarness harness (48000.0, 512);
        harness.processor.setCurrentProgram (GetParam());
        harness.prepareAgain();

        // Hold until the attack has finished, then let the release and the tail run out.
        const auto& refs = harness.processor.getParameterReferences();
        // The hold is one second past the attack, in samples: an attack of 0.4 s gives 1.4 × 48000
        // = 67200 samples.
        const auto hold = (int) ((1.0f + refs.ampAttack->load()) * 48000.0f);
        // The tail length is read after the program is set, so it follows that program's reverb
        // and release.
        const auto releaseAndTail = refs.ampRelease->load() + harness.processor.getTailLengthSeconds();
        // Half a second beyond the release and the tail is added, so the last 4800 samples checked
        // below fall after the sound should have died. With a release of 2 s and a tail of 3 s,
        // that is ceil(5.5 × 48000) = 264000 samples after the hold.
        const auto total = hold + (int) std::ceil ((releaseAndTail + 0.5) * 48000.0);

        std::vector<TimedEvent> chord;
        // A major triad with its octave, held and released together.
        for (int interval : { 0, 4, 7, 12 })
        {
            chord.push_back (noteOn (0, root + interval));
            chord.push_back (noteOff (hold, root + interval));
        }
        const auto audio = harness.render (total, chord);

        SCOPED_TRACE ("root note " + std::to_string (root));
        // The bounds are asserted at every root tried, up to and including the first one that is
        // heard.
        ASSERT_TRUE (harness.finiteBeforeClipper());
        ASSERT_TRUE (allFinite (audio));
        ASSERT_LE (peakAbs (audio), 1.0f);
        EXPECT_EQ (harness.processor.getEngine().getNumActiveVoices(), 0);
        // getMagnitude spans every channel over the final 0.1 s.
        EXPECT_LT (audio.getMagnitude (total - 4800, 4800), 1.0e-4f) << "release and tail " << releaseAndTail << " s";

        // A root counts as heard when the RMS of either channel over the held part exceeds -50 dB.
        // The loop then stops, and only a program unheard at all four roots fails.
        if (std::max (rmsDb (audio, 0, 0, hold), rmsDb (audio, 1, 0, hold)) > -50.0f)
            return;
    }

    ADD_FAILURE() << PresetBank::name (GetParam()) << " is not heard anywhere on the keyboard";
}

// Range is half-open, so this covers programs 0 to 113, and each case is named program0, program1
// and so on.
INSTANTIATE_TEST_SUITE_P (PresetBank, EveryProgram, ::testing::Range (0, 114),
                          [] (const auto& testInfo) { return "program" + std::to_string (testInfo.param); });

TEST (PresetBank, NoTwoProgramsSoundTheSame)
{
    std::vector<juce::AudioBuffer<float>> renders;
    for (int index = 0; index < PresetBank::size(); ++index)
    {
        ProcessorHarness harness (48000.0, 512);
        harness.processor.setCurrentProgram (index);
        harness.prepareAgain();
        // Each render is half a second at 48 kHz of a fifth, 57 and 64, held from the first
        // sample.
        renders.push_back (harness.render (24000, { noteOn (0, 57), noteOn (0, 64) }));
    }

    for (size_t a = 0; a < renders.size(); ++a)
        for (size_t b = a + 1; b < renders.size(); ++b)
        {
            // Relative to the louder of the two: some programs are quiet in this register.
            float difference = 0.0f;
            // Every third sample on both channels is compared, and the largest absolute difference
            // is kept.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 24000; i += 3)
                    difference = std::max (difference, std::abs (renders[a].getSample (channel, i) - renders[b].getSample (channel, i)));
            const auto louder = std::max (peakAbs (renders[a]), peakAbs (renders[b]));
            // Each pair must differ by more than 1% of the louder render's peak. A fixed threshold
            // would let two quiet programs pass as equal.
            EXPECT_GT (difference, 0.01f * louder) << PresetBank::name ((int) a) << " and " << PresetBank::name ((int) b);
        }
}

} // namespace morvantis::test
