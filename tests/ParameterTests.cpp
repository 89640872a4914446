#include "TestHelpers.h"

namespace morvantis::test
{
namespace
{
enum class Kind { choice, integer, floating };

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, step, skew, defaultValue;
    const char* label;
    juce::StringArray choices;
};

const juce::StringArray waves { "Sine", "Saw", "Square", "Triangle", "Pulse" };

// Written out independently of the layout code, row by row from the product's parameter table.
const std::vector<ParameterRow>& parameterTable()
{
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
    ASSERT_EQ (parameters.size(), (int) table.size());

    for (size_t index = 0; index < table.size(); ++index)
    {
        const auto& row = table[index];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) index]);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), row.label);
        EXPECT_EQ (parameter->getVersionHint(), 1);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.step);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue (row.id)->load(), row.defaultValue);

        switch (row.kind)
        {
            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr);
                EXPECT_EQ (choice->choices, row.choices);
                break;
            }
            case Kind::integer:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameter), nullptr);
                break;
            case Kind::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr);
                EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
                break;
        }
    }
}

TEST (Parameters, NormalisedTravelFollowsTheSkew)
{
    MorvantisSynthAudioProcessor processor;
    auto& state = processor.getValueTreeState();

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
#define MORVANTIS_COLLECT(name) fields.push_back (refs.name);
    MORVANTIS_FOR_EACH_PARAMETER (MORVANTIS_COLLECT)
#undef MORVANTIS_COLLECT

    const auto& table = parameterTable();
    ASSERT_EQ (fields.size(), table.size());
    ASSERT_EQ (sizeof (ParameterReferences), table.size() * sizeof (std::atomic<float>*));

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (table[i].id);
        EXPECT_NE (fields[i], nullptr);
        EXPECT_EQ (fields[i], state.getRawParameterValue (table[i].id));
        EXPECT_STREQ (parameterIds[i], table[i].id);
    }

    setRawParameter (state, "filterType", 2.0f);
    EXPECT_EQ (refs.filterType->load(), 2.0f);
    setRawParameter (state, "subOctave", 1.0f);
    EXPECT_EQ (refs.subOctave->load(), 1.0f);

    // A host value between two integers lands on one of them.
    auto* semitone = state.getParameter ("osc1Semitone");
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
    EXPECT_FLOAT_EQ (refs.osc1Detune->load(), 50.0f);
    setRawParameter (state, "osc1Fine", 12.3456f);
    EXPECT_NEAR (refs.osc1Fine->load(), 12.35f, 1.0e-4f);
}

} // namespace morvantis::test
