/*
 * Builds the instrument's 37 parameters through helpers that wrap JUCE ranges in the Readable
 * parameter types. addOscillator adds the same nine parameters twice, with IDs prefixed osc1 and
 * osc2. The call order here is the host order, and it matches the ID list that ParameterReferences
 * walks.
 */
#include "core/ParameterLayout.h"

#include "core/ReadableChoiceParameter.h"
#include "core/ReadableFloatParameter.h"
#include "core/ReadableIntParameter.h"

namespace morvantis
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

juce::ParameterID makeId (const juce::String& id)
{
    // Every ID carries version hint 1.
    return { id, 1 };
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               float start, float end, float interval, float skew, float defaultValue,
               const juce::String& label = {})
{
    // An interval of 0 makes the range continuous; a skew below 1 gives the low end more of the
    // control's travel.
    layout.add (std::make_unique<ReadableFloatParameter> (makeId (id), name,
                                                          juce::NormalisableRange<float> (start, end, interval, skew),
                                                          defaultValue, label));
}

void addInt (Layout& layout, const juce::String& id, const juce::String& name,
             int minimum, int maximum, int defaultValue)
{
    layout.add (std::make_unique<ReadableIntParameter> (makeId (id), name, minimum, maximum, defaultValue));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    layout.add (std::make_unique<ReadableChoiceParameter> (makeId (id), name, choices, defaultIndex));
}

void addOscillator (Layout& layout, const char* idPrefix, const juce::String& namePrefix,
                    int defaultWaveform, float defaultLevel)
{
    const juce::String id (idPrefix);

    // The default waveform is an index into this list: 0 is Sine, 1 is Saw.
    addChoice (layout, id + "Wave", namePrefix + " Wave", { "Sine", "Saw", "Square", "Triangle", "Pulse" }, defaultWaveform);
    addInt (layout, id + "Octave", namePrefix + " Octave", -2, 2, 0);
    addInt (layout, id + "Semitone", namePrefix + " Semitone", -12, 12, 0);
    // Fine tuning runs linearly in 0.01-cent steps.
    addFloat (layout, id + "Fine", namePrefix + " Fine", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f, " cents");
    addFloat (layout, id + "PulseWidth", namePrefix + " Pulse Width", 0.05f, 0.95f, 0.001f, 1.0f, 0.5f);
    addInt (layout, id + "Unison", namePrefix + " Unison", 1, 4, 1);
    // A skew of 0.5 spends more travel on small detunes; the default is 8 cents.
    addFloat (layout, id + "Detune", namePrefix + " Detune", 0.0f, 50.0f, 0.01f, 0.5f, 8.0f, " cents");
    addFloat (layout, id + "Spread", namePrefix + " Spread", 0.0f, 1.0f, 0.001f, 1.0f, 0.55f);
    // Level uses the same 0.5 skew; each oscillator passes its own default.
    addFloat (layout, id + "Level", namePrefix + " Level", 0.0f, 1.0f, 0.001f, 0.5f, defaultLevel);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    // Oscillator 1 defaults to Saw at level 0.62, oscillator 2 to Sine at 0.38.
    addOscillator (layout, "osc1", "Oscillator 1", 1, 0.62f);
    addOscillator (layout, "osc2", "Oscillator 2", 0, 0.38f);

    addChoice (layout, "subWave", "Sub Wave", { "Sine", "Square" }, 0);
    addChoice (layout, "subOctave", "Sub Octave", { "-1", "-2" }, 0);
    addFloat (layout, "subLevel", "Sub Level", 0.0f, 1.0f, 0.001f, 0.5f, 0.12f);
    addFloat (layout, "noiseLevel", "Noise Level", 0.0f, 1.0f, 0.001f, 0.5f, 0.0f);
    addFloat (layout, "noiseSpread", "Noise Spread", 0.0f, 1.0f, 0.001f, 1.0f, 0.7f);

    addChoice (layout, "filterType", "Filter Type", { "Low-pass", "High-pass", "Band-pass" }, 0);
    // Cutoff is continuous from 20 Hz to 20 kHz with a skew of 0.22, so the middle of the control
    // sits low in frequency; the default is 12.5 kHz.
    addFloat (layout, "filterCutoff", "Filter Cutoff", 20.0f, 20000.0f, 0.0f, 0.22f, 12500.0f, " Hz");
    addFloat (layout, "filterResonance", "Filter Resonance", 0.1f, 1.2f, 0.001f, 1.0f, 0.25f);
    addFloat (layout, "filterDrive", "Filter Drive", 0.0f, 18.0f, 0.01f, 1.0f, 0.0f, " dB");

    // Envelope times are continuous and skewed so that short times get most of the travel.
    addFloat (layout, "ampAttack", "Amp Attack", 0.001f, 10.0f, 0.0f, 0.25f, 0.035f, " s");
    addFloat (layout, "ampDecay", "Amp Decay", 0.001f, 10.0f, 0.0f, 0.25f, 0.8f, " s");
    addFloat (layout, "ampSustain", "Amp Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.82f);
    addFloat (layout, "ampRelease", "Amp Release", 0.005f, 20.0f, 0.0f, 0.22f, 2.4f, " s");
    addFloat (layout, "glide", "Glide", 0.0f, 2.0f, 0.0f, 0.35f, 0.0f, " s");
    // Kept in dB; the processor converts it to gain.
    addFloat (layout, "masterLevel", "Master Level", -60.0f, 0.0f, 0.01f, 1.0f, -12.0f, " dB");

    addFloat (layout, "reverbSize", "Space Size", 0.0f, 1.0f, 0.001f, 1.0f, 0.62f);
    addFloat (layout, "reverbDamping", "Space Damping", 0.0f, 1.0f, 0.001f, 1.0f, 0.32f);
    addFloat (layout, "reverbWidth", "Space Width", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f);
    // Mix tops out at 0.85, so in reverbParametersFor the dry level never drops below 1 - 0.28 *
    // 0.85 = 0.762.
    addFloat (layout, "reverbMix", "Space Mix", 0.0f, 0.85f, 0.001f, 1.0f, 0.22f);

    return layout;
}

} // namespace morvantis
