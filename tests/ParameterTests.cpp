/*
 * Checks the synth processor's parameter layout against a table written out independently of the
 * layout code. A host must see every parameter with the right ID, name, label, range, skew,
 * default and class. The tests also check the parameter references, the normalised-to-real
 * mapping, and how values turn into text and typed text turns back into values. Every test builds
 * its own processor, so no state carries over between tests. The TypedValues test also builds a
 * fresh processor for each case.
 */
#include "TestHelpers.h"

namespace morvantis::test
{
namespace
{
// Chooses which parameter class a row must be: choice, integer or float.
enum class Kind { choice, integer, floating };

// One expected parameter, holding what the host should see for it.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    // A step of 0 means a continuous range. A skew of 1 is linear, and a skew below 1 gives more
    // of the travel to the low end of the range.
    float minimum, maximum, step, skew, defaultValue;
    // Unit text shown beside the value. It is empty for unitless parameters.
    const char* label;
    // Option names in index order. Only choice rows fill this in.
    juce::StringArray choices;
};

// Shared by both oscillator wave rows. The index of each name is its choice value, so a default of
// 1 means "Saw".
const juce::StringArray waves { "Sine", "Saw", "Square", "Triangle", "Pulse" };

// Written out independently of the layout code, row by row from the product's parameter table.
const std::vector<ParameterRow>& parameterTable()
{
    // Built once on the first call and returned by reference. Row order must match the order in
    // which the host sees the parameters.
    static const std::vector<ParameterRow> rows {
        { "osc1Wave", "Oscillator 1 Wave", Kind::choice, 0, 4, 1, 1, 1, "", waves },
        { "osc1Octave", "Oscillator 1 Octave", Kind::integer, -2, 2, 1, 1, 0, "", {} },
        { "osc1Semitone", "Oscillator 1 Semitone", Kind::integer, -12, 12, 1, 1, 0, "", {} },
        { "osc1Fine", "Oscillator 1 Fine", Kind::floating, -100, 100, 0.01f, 1, 0, " cents", {} },
        { "osc1PulseWidth", "Oscillator 1 Pulse Width", Kind::floating, 0.05f, 0.95f, 0.001f, 1, 0.5f, "", {} },
        { "osc1Unison", "Oscillator 1 Unison", Kind::integer, 1, 4, 1, 1, 1, "", {} },
        { "osc1Detune", "Oscillator 1 Detune", Kind::floating, 0, 50, 0.01f, 0.5f, 8, " cents", {} },
        { "osc1Spread", "Oscillator 1 Spread", Kind::floating, 0, 1, 0.001f, 1, 0.55f, "", {} },
        { "osc1Level", "Oscillator 1 Level", Kind::floating, 0, 1, 0.001f, 0.5f, 0.62f, "", {} },
        { "osc2Wave", "Oscillator 2 Wave", Kind::choice, 0, 4, 1, 1, 0, "", waves },
        { "osc2Octave", "Oscillator 2 Octave", Kind::integer, -2, 2, 1, 1, 0, "", {} },
        { "osc2Semitone", "Oscillator 2 Semitone", Kind::integer, -12, 12, 1, 1, 0, "", {} },
        { "osc2Fine", "Oscillator 2 Fine", Kind::floating, -100, 100, 0.01f, 1, 0, " cents", {} },
        { "osc2PulseWidth", "Oscillator 2 Pulse Width", Kind::floating, 0.05f, 0.95f, 0.001f, 1, 0.5f, "", {} },
        { "osc2Unison", "Oscillator 2 Unison", Kind::integer, 1, 4, 1, 1, 1, "", {} },
        { "osc2Detune", "Oscillator 2 Detune", Kind::floating, 0, 50, 0.01f, 0.5f, 8, " cents", {} },
        { "osc2Spread", "Oscillator 2 Spread", Kind::floating, 0, 1, 0.001f, 1, 0.55f, "", {} },
        { "osc2Level", "Oscillator 2 Level", Kind::floating, 0, 1, 0.001f, 0.5f, 0.38f, "", {} },
        { "subWave", "Sub Wave", Kind::choice, 0, 1, 1, 1, 0, "", { "Sine", "Square" } },
        { "subOctave", "Sub Octave", Kind::choice, 0, 1, 1, 1, 0, "", { "-1", "-2" } },
        { "subLevel", "Sub Level", Kind::floating, 0, 1, 0.001f, 0.5f, 0.12f, "", {} },
        { "noiseLevel", "Noise Level", Kind::floating, 0, 1, 0.001f, 0.5f, 0, "", {} },
        { "noiseSpread", "Noise Spread", Kind::floating, 0, 1, 0.001f, 1, 0.7f, "", {} },
        { "filterType", "Filter Type", Kind::choice, 0, 2, 1, 1, 0, "", { "Low-pass", "High-pass", "Band-pass" } },
        { "filterCutoff", "Filter Cutoff", Kind::floating, 20, 20000, 0, 0.22f, 12500, " Hz", {} },
        { "filterResonance", "Filter Resonance", Kind::floating, 0.1f, 1.2f, 0.001f, 1, 0.25f, "", {} },
        { "filterDrive", "Filter Drive", Kind::floating, 0, 18, 0.01f, 1, 0, " dB", {} },
        { "ampAttack", "Amp Attack", Kind::floating, 0.001f, 10, 0, 0.25f, 0.035f, " s", {} },
        { "ampDecay", "Amp Decay", Kind::floating, 0.001f, 10, 0, 0.25f, 0.8f, " s", {} },
        { "ampSustain", "Amp Sustain", Kind::floating, 0, 1, 0.001f, 1, 0.82f, "", {} },
        { "ampRelease", "Amp Release", Kind::floating, 0.005f, 20, 0, 0.22f, 2.4f, " s", {} },
        { "glide", "Glide", Kind::floating, 0, 2, 0, 0.35f, 0, " s", {} },
        { "masterLevel", "Master Level", Kind::floating, -60, 0, 0.01f, 1, -12, " dB", {} },
        { "reverbSize", "Space Size", Kind::floating, 0, 1, 0.001f, 1, 0.62f, "", {} },
        { "reverbDamping", "Space Damping", Kind::floating, 0, 1, 0.001f, 1, 0.32f, "", {} },
        { "reverbWidth", "Space Width", Kind::floating, 0, 1, 0.001f, 1, 1, "", {} },
        { "reverbMix", "Space Mix", Kind::floating, 0, 0.85f, 0.001f, 1, 0.22f, "", {} },
    };
    return rows;
}
} // namespace

TEST (Parameters, HostSeesTheTableInOrder)
{
    MorvantisSynthAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto& table = parameterTable();
    // ASSERT rather than EXPECT, so a count mismatch stops the test before the loop indexes past
    // either list.
    ASSERT_EQ (parameters.size(), (int) table.size());

    for (size_t index = 0; index < table.size(); ++index)
    {
        const auto& row = table[index];
        SCOPED_TRACE (row.id);
        // Every parameter must be ranged. Otherwise the range and default checks below have
        // nothing to read.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) index]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), row.id);
        // 100 is the maximum name length passed to the host, so no name in the table gets
        // shortened.
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (parameter->getVersionHint(), 1);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        // The default is checked twice: once mapped back through the range, and once as the live
        // raw value the processor holds right after it is built.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue (row.id)->load(), row.defaultValue);

        switch (row.kind)
        {
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr);
                // Compares the whole option list, so order, spelling and count must all match the
                // row.
                EXPECT_EQ (choice->choices, row.choices);
                break;
            }
            case Kind::integer:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameter), nullptr);
                break;
            case Kind::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
                // Only float parameters are checked for the generic category.
                EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
                break;
        }
    }
}

TEST (Parameters, NormalisedTravelFollowsTheSkew)
{
    MorvantisSynthAudioProcessor processor;
    auto& state = processor.getValueTreeState();

    // Each case carries its own tolerance, because a skewed wide range like the cutoff cannot be
    // matched as tightly as the unit ranges.
    struct Case { const char* id; float normalised; float expected; float tolerance; };
    const Case cases[] {
        { "filterCutoff", 0.5f, 875.6f, 0.1f },
        { "osc1Detune", 0.5f, 12.5f, 0.001f },
        { "masterLevel", 0.5f, -30.0f, 0.001f },
        { "reverbMix", 1.0f, 0.85f, 1.0e-6f },
        { "filterResonance", 0.0f, 0.1f, 1.0e-6f },
        { "filterCutoff", 0.0f, 20.0f, 1.0e-3f },
        { "filterCutoff", 1.0f, 20000.0f, 1.0e-2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " at " + juce::String (c.normalised));
        // The cutoff skew of 0.22 at the halfway point gives 20 + 19980 * 0.5^(1/0.22) ≈ 20 +
        // 19980 * 0.0428 ≈ 875.6 Hz. Detune with skew 0.5 gives 50 * 0.5^2 = 12.5. Master level is
        // linear, giving -60 + 60 * 0.5 = -30.
        EXPECT_NEAR (state.getParameter (c.id)->convertFrom0to1 (c.normalised), c.expected, c.tolerance);
    }
}

TEST (Parameters, ReferencesPointAtTheirOwnRowAndReadRawValues)
{
    MorvantisSynthAudioProcessor processor;
    auto& state = processor.getValueTreeState();
    const auto& refs = processor.getParameterReferences();

    // Field order is the table order: walk them through the same list the struct is built from.
    std::vector<std::atomic<float>*> fields;
// Adds each reference field's pointer to the list, in the order the parameter list macro names
// them.
#define MORVANTIS_COLLECT(name) fields.push_back (refs.name);
    MORVANTIS_FOR_EACH_PARAMETER (MORVANTIS_COLLECT)
#undef MORVANTIS_COLLECT

    const auto& table = parameterTable();
    // One reference per table row.
    ASSERT_EQ (fields.size(), table.size());
    // The struct must hold exactly one atomic pointer per row and nothing else. Otherwise walking
    // the fields in order would not line up with the table.
    ASSERT_EQ (sizeof (ParameterReferences), table.size() * sizeof (std::atomic<float>*));

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (table[i].id);
        EXPECT_NE (fields[i], nullptr);
        // Pointer identity. Each reference must be the value tree's own raw storage for that ID,
        // not a copy.
        EXPECT_EQ (fields[i], state.getRawParameterValue (table[i].id));
        // The ID array must follow the same order as the table.
        EXPECT_STREQ (parameterIds[i], table[i].id);
    }

    setRawParameter (state, "filterType", 2.0f);
    // Reading through the reference right after the raw write shows it tracks the live value.
    EXPECT_EQ (refs.filterType->load(), 2.0f);
    setRawParameter (state, "subOctave", 1.0f);
    EXPECT_EQ (refs.subOctave->load(), 1.0f);

    // A host value between two integers lands on one of them.
    auto* semitone = state.getParameter ("osc1Semitone");
    // With a range of -12 to 12, 0.013 maps to -11.688 and 0.37 maps to -3.12. Neither is a whole
    // number, so the stored value must land on an integer inside the range.
    for (float normalised : { 0.0f, 0.013f, 0.37f, 0.5f, 0.77f, 1.0f })
    {
        semitone->setValueNotifyingHost (normalised);
        const auto value = refs.osc1Semitone->load();
        EXPECT_EQ (value, std::round (value));
        EXPECT_GE (value, -12.0f);
        EXPECT_LE (value, 12.0f);
    }

    // Out-of-range raw values clamp to the range and snap to the step.
    setRawParameter (state, "osc1Detune", 80.0f);
    // 80 is above the detune maximum of 50, so it is clamped to 50.
    EXPECT_FLOAT_EQ (refs.osc1Detune->load(), 50.0f);
    setRawParameter (state, "osc1Fine", 12.3456f);
    // The fine step of 0.01 snaps 12.3456 to 12.35.
    EXPECT_NEAR (refs.osc1Fine->load(), 12.35f, 1.0e-4f);
}

namespace
{
float rawValue (const juce::RangedAudioParameter& parameter)
{
    // getValue is normalised, so it is mapped back through the range into real units.
    return parameter.convertFrom0to1 (parameter.getValue());
}

/** A number with at most three decimals and nothing else: what a clean text looks like. */
bool isCleanNumber (const juce::String& text)
{
    // Drops any leading signs, so "+100" and "-12.0" are judged by their digits alone.
    const auto body = text.trimCharactersAtStart ("+-");
    const auto point = body.indexOfChar ('.');
    const auto whole = point < 0 ? body : body.substring (0, point);
    const auto decimals = point < 0 ? juce::String() : body.substring (point + 1);
    // For example, "20000" and "0.035" pass. "1." fails because it has a point with no decimals,
    // "0.0001" fails with four decimals, and "20 Hz" fails because of the unit. The length limit
    // of 7 counts only the digits and the point.
    return whole.isNotEmpty() && whole.containsOnly ("0123456789") && decimals.containsOnly ("0123456789")
        && decimals.length() <= 3 && (point < 0 || decimals.isNotEmpty()) && body.length() <= 7;
}
} // namespace

// What every host shows (beside the label) at each parameter's default, minimum and maximum.
TEST (ParameterText, DefaultsAndRangeEndsReadCleanly)
{
    // Expected text at the default, at normalised 0 and at normalised 1. Decimals grow as values
    // get smaller, for example 20.0, 2.40 and 0.005 seconds for release.
    struct Row { const char* id; const char* atDefault; const char* atMinimum; const char* atMaximum; };
    const Row rows[] {
        { "osc1Wave", "Saw", "Sine", "Pulse" },         { "osc1Octave", "0", "-2", "2" },
        { "osc1Semitone", "0", "-12", "12" },           { "osc1Fine", "0", "-100", "+100" },
        { "osc1PulseWidth", "0.50", "0.05", "0.95" },   { "osc1Unison", "1", "1", "4" },
        { "osc1Detune", "8", "0", "50" },               { "osc1Spread", "0.55", "0.00", "1.00" },
        { "osc1Level", "0.62", "0.00", "1.00" },        { "osc2Wave", "Sine", "Sine", "Pulse" },
        { "osc2Octave", "0", "-2", "2" },               { "osc2Semitone", "0", "-12", "12" },
        { "osc2Fine", "0", "-100", "+100" },            { "osc2PulseWidth", "0.50", "0.05", "0.95" },
        { "osc2Unison", "1", "1", "4" },                { "osc2Detune", "8", "0", "50" },
        { "osc2Spread", "0.55", "0.00", "1.00" },       { "osc2Level", "0.38", "0.00", "1.00" },
        { "subWave", "Sine", "Sine", "Square" },        { "subOctave", "-1", "-1", "-2" },
        { "subLevel", "0.12", "0.00", "1.00" },         { "noiseLevel", "0.00", "0.00", "1.00" },
        { "noiseSpread", "0.70", "0.00", "1.00" },      { "filterType", "Low-pass", "Low-pass", "Band-pass" },
        { "filterCutoff", "12500", "20.0", "20000" },   { "filterResonance", "0.25", "0.10", "1.20" },
        { "filterDrive", "0.0", "0.0", "18.0" },        { "ampAttack", "0.035", "0.001", "10.0" },
        { "ampDecay", "0.800", "0.001", "10.0" },       { "ampSustain", "0.82", "0.00", "1.00" },
        { "ampRelease", "2.40", "0.005", "20.0" },      { "glide", "0.000", "0.000", "2.00" },
        { "masterLevel", "-12.0", "-60.0", "0.0" },     { "reverbSize", "0.62", "0.00", "1.00" },
        { "reverbDamping", "0.32", "0.00", "1.00" },    { "reverbWidth", "1.00", "0.00", "1.00" },
        { "reverbMix", "0.22", "0.00", "0.85" },
    };

    MorvantisSynthAudioProcessor processor;
    // Makes sure the rows cover every parameter, not just a subset.
    ASSERT_EQ (std::size (rows), (size_t) processor.getParameters().size());

    for (const auto& row : rows)
    {
        auto* parameter = processor.getValueTreeState().getParameter (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        SCOPED_TRACE (row.id);

        // The default is already normalised, so all three positions are fed straight to getText.
        const std::pair<float, const char*> positions[] {
            { parameter->getDefaultValue(), row.atDefault }, { 0.0f, row.atMinimum }, { 1.0f, row.atMaximum }
        };
        for (const auto& [normalised, expected] : positions)
        {
            // A maximum length of 0 means the text is not shortened.
            const auto text = parameter->getText (normalised, 0);
            EXPECT_EQ (text, expected);
            // Shown text must parse back to a position that prints the same text.
            EXPECT_EQ (parameter->getText (parameter->getValueForText (text), 0), text);
        }
    }
}

// Across the whole travel of every parameter: no float noise, no unit in the text, the
// text reads back as the value it shows, and text -> value -> text is stable.
TEST (ParameterText, EveryPositionReadsBackToItself)
{
    MorvantisSynthAudioProcessor processor;
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (parameter->getParameterID());
        // Only float parameters are held to the clean-number form and the readback tolerance.
        // Choice and integer text is checked only for the round trip.
        const auto isFloat = dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr;

        // 1001 positions, including both ends exactly.
        for (int step = 0; step <= 1000; ++step)
        {
            const auto normalised = (float) step / 1000.0f;
            const auto raw = parameter->convertFrom0to1 (normalised);
            const auto text = parameter->getText (normalised, 0);
            SCOPED_TRACE (juce::String (raw, 9) + " reads \"" + text + "\"");

            if (isFloat)
            {
                EXPECT_TRUE (isCleanNumber (text));
                const auto shown = parameter->convertFrom0to1 (parameter->getValueForText (text));
                // The allowed error is about half a percent of the value, with a floor near zero.
                // For example, it is 63.75 at 12500 Hz and 0.00051 at 0.
                EXPECT_NEAR (shown, raw, std::max (0.0051f * std::abs (raw), 0.00051f));
            }

            // Every parameter class must give the same text after text to value to text.
            const auto again = parameter->getText (parameter->getValueForText (text), 0);
            EXPECT_EQ (again, text);
        }
    }
}

// Typed text in the forms people type, read through the parameter as a host or the
// value box hands it over. Unreadable text leaves the value where it was.
TEST (ParameterText, TypedValues)
{
    struct Case { const char* id; const char* typed; float expected; };
    // NaN marks the cases where the value must not move. It is replaced by the value captured
    // before the typed text is applied.
    constexpr auto unchanged = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "ampDecay", "0.8", 0.8f },           { "ampDecay", "800 ms", 0.8f },        { "ampDecay", "800ms", 0.8f },
        { "ampDecay", " 1.5 s ", 1.5f },        { "ampDecay", "0,25", 0.25f },         { "ampDecay", "99", 10.0f },
        { "ampDecay", "-3", 0.001f },           { "ampRelease", "2.40 s", 2.4f },      { "glide", "120 msec", 0.12f },
        { "filterCutoff", "12.5k", 12500.0f },  { "filterCutoff", "12.5 kHz", 12500.0f }, { "filterCutoff", "980 Hz", 980.0f },
        { "filterCutoff", "980", 980.0f },      { "filterCutoff", "90k", 20000.0f },   { "filterCutoff", "5", 20.0f },
        { "masterLevel", "-6 dB", -6.0f },      { "masterLevel", "-6", -6.0f },        { "masterLevel", "+6dB", 0.0f },
        { "masterLevel", "\xe2\x88\x92" "6", -6.0f }, { "filterDrive", "7", 7.0f },
        { "osc1Fine", "+17 ct", 17.0f },        { "osc1Fine", "-3.25 cents", -3.25f }, { "osc1Fine", "17c", 17.0f },
        { "osc1Level", "0.8", 0.8f },           { "osc1Level", "62%", 0.62f },         { "osc1Level", "7", 1.0f },
        { "osc1Octave", "7", 2.0f },            { "osc1Octave", "-1", -1.0f },         { "osc1Semitone", "+5", 5.0f },
        { "osc1Unison", "3.0", 3.0f },          { "osc1Wave", "triangle", 3.0f },      { "osc1Wave", "PULSE", 4.0f },
        { "filterType", "band", 2.0f },         { "subOctave", "-2", 1.0f },
        // Just below a band's edge: read as typed, whatever the text will show.
        { "ampDecay", "0.9996", 0.9996f },      { "ampRelease", "9.996", 9.996f },     { "filterCutoff", "99.97", 99.97f },
        { "glide", "0.99951", 0.99951f },       { "ampAttack", "9.9951", 9.9951f },    { "filterCutoff", "99.951", 99.951f },
        // Not readable: each leaves the value as it was.
        { "masterLevel", "loud", unchanged },   { "masterLevel", "", unchanged },      { "masterLevel", "-", unchanged },
        { "ampDecay", "800 Hz", unchanged },    { "ampDecay", "0.8 s s", unchanged },  { "filterCutoff", "1e3", unchanged },
        { "filterCutoff", "1.2.3", unchanged }, { "osc1Level", "0.5 dB", unchanged },  { "osc1Octave", "up", unchanged },
        { "osc1Octave", "2 oct", unchanged },   { "osc1Wave", "Noise", unchanged },    { "osc1Wave", "S", unchanged },
        { "osc1Wave", "", unchanged },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " typed \"" + c.typed + "\"");
        // A fresh processor for each case, so one case's result cannot become the next case's
        // starting value.
        MorvantisSynthAudioProcessor processor;
        auto* parameter = processor.getValueTreeState().getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        // Start away from the default and from both ends, so "unchanged" is not a coincidence.
        parameter->setValueNotifyingHost (0.37f);
        // For an unreadable case, the parser must return this same position. The value is set from
        // the parser's result, so any other value would move it.
        const auto before = rawValue (*parameter);

        // Converting the bytes as UTF-8 lets multibyte typed characters reach the parser intact.
        parameter->setValueNotifyingHost (parameter->getValueForText (juce::CharPointer_UTF8 (c.typed)));
        const auto expected = std::isnan (c.expected) ? before : c.expected;
        // The tolerance is relative plus a small absolute floor, so targets at 0 and at 20000 are
        // both checked tightly.
        EXPECT_NEAR (rawValue (*parameter), expected, std::abs (expected) * 1.0e-5f + 1.0e-6f);
    }
}

// No grid point of the travel falls just below a band's edge (0.9995 to 1 s, 9.995 to 10 s,
// 99.95 to 100 Hz), where a value rounds into the coarser band: it must show that band's
// precision, or its text would read back as a value printed differently.
TEST (ParameterText, ValuesJustBelowABandEdgeShowTheBandTheyRoundInto)
{
    // Each case gives typed text and the exact text that must be shown after it is applied.
    struct Case { const char* id; const char* typed; const char* shown; };
    // Typed 0.9996 is stored as typed. Printed with three decimals it would round to "1.000",
    // which reads back as 1.0 and then prints "1.00". So the value must show "1.00" straight away.
    // 0.9994 rounds to 0.999 and stays in its own band.
    const Case cases[] {
        { "ampDecay", "0.9996", "1.00" },   { "ampDecay", "0.99951", "1.00" },  { "ampDecay", "0.9994", "0.999" },
        { "glide", "0.9996", "1.00" },      { "ampAttack", "9.996", "10.0" },   { "ampRelease", "9.9951", "10.0" },
        { "ampRelease", "9.994", "9.99" },  { "filterCutoff", "99.97", "100" }, { "filterCutoff", "99.951", "100" },
        { "filterCutoff", "99.94", "99.9" },
    };

    // One processor is shared across cases. Each case sets its own value before reading, so the
    // order of cases does not matter.
    MorvantisSynthAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " typed \"" + c.typed + "\"");
        auto* parameter = processor.getValueTreeState().getParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->getValueForText (c.typed));
        // Reads the text from the value actually stored, not from the parser's result, so snapping
        // and clamping are included.
        const auto text = parameter->getText (parameter->getValue(), 0);
        EXPECT_EQ (text, c.shown);
        // The shown text must itself survive a round trip. A value that rounds into the coarser
        // band would fail this check if it printed the finer band's precision.
        EXPECT_EQ (parameter->getText (parameter->getValueForText (text), 0), text);
    }
}

} // namespace morvantis::test
