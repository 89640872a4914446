#pragma once

#include "TestHelpers.h"

#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

namespace morvantis::test
{

/** Moves one control from its current value to the far end of its travel (or, for a list,
    to the next choice) as the user would, and checks that exactly its own parameter
    followed, to the value shown, and nothing else moved. */
template <typename Control>
void expectDrivesOnly (MorvantisSynthAudioProcessor& processor, Control& control, const char* expectedId)
{
    SCOPED_TRACE (juce::String ("control captioned ") + control.label.getText() + ", expected to drive " + expectedId);
    auto* expected = processor.getValueTreeState().getParameter (expectedId);
    ASSERT_NE (expected, nullptr);
    const auto before = rawValues (processor);

    float shown = 0.0f;
    if constexpr (std::is_same_v<Control, ChoiceControl>)
    {
        auto& box = control.comboBox;
        box.setSelectedItemIndex ((box.getSelectedItemIndex() + 1) % box.getNumItems(), juce::sendNotificationSync);
        shown = (float) box.getSelectedItemIndex();
    }
    else
    {
        auto& slider = control.slider;
        const auto middle = 0.5 * (slider.getMinimum() + slider.getMaximum());
        slider.setValue (slider.getValue() < middle ? slider.getMaximum() : slider.getMinimum(), juce::sendNotificationSync);
        shown = (float) slider.getValue();
    }

    const auto after = rawValues (processor);
    const auto expectedIndex = (size_t) expected->getParameterIndex();
    EXPECT_NE (after[expectedIndex], before[expectedIndex]) << "its parameter did not move";
    EXPECT_NEAR (after[expectedIndex], shown, 1.0e-3f * std::max (1.0f, std::abs (shown)));
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE (i == expectedIndex || after[i] == before[i]) << "it moved " << parameterIds[i];
}

/** Every control of the editor, checked with expectDrivesOnly() against the parameter it
    must drive, panel by panel in layout order: written out here, not read from the
    controls, so a control bound to the wrong parameter shows. */
inline void expectEveryControlDrivesItsOwnParameter (MorvantisSynthAudioProcessor& processor,
                                                     MorvantisSynthAudioProcessorEditor& editor)
{
    const auto knobs = [&] (const MorvantisSynthAudioProcessorEditor::ParameterControls& group,
                            std::initializer_list<const char*> ids)
    {
        ASSERT_EQ (group.size(), ids.size());
        auto id = ids.begin();
        for (const auto& control : group)
            expectDrivesOnly (processor, *control, *id++);
    };
    const auto lists = [&] (const MorvantisSynthAudioProcessorEditor::ChoiceControls& group,
                            std::initializer_list<const char*> ids)
    {
        ASSERT_EQ (group.size(), ids.size());
        auto id = ids.begin();
        for (const auto& control : group)
            expectDrivesOnly (processor, *control, *id++);
    };

    lists (editor.getOsc1Choices(), { "osc1Wave" });
    knobs (editor.getOsc1Controls(), { "osc1Level", "osc1Octave", "osc1Semitone", "osc1Fine", "osc1PulseWidth",
                                       "osc1Unison", "osc1Detune", "osc1Spread" });
    lists (editor.getOsc2Choices(), { "osc2Wave" });
    knobs (editor.getOsc2Controls(), { "osc2Level", "osc2Octave", "osc2Semitone", "osc2Fine", "osc2PulseWidth",
                                       "osc2Unison", "osc2Detune", "osc2Spread" });
    lists (editor.getSubNoiseChoices(), { "subWave", "subOctave" });
    knobs (editor.getSubNoiseControls(), { "subLevel", "noiseLevel", "noiseSpread" });
    lists (editor.getFilterChoices(), { "filterType" });
    knobs (editor.getFilterControls(), { "filterCutoff", "filterResonance", "filterDrive" });
    knobs (editor.getAmpControls(), { "ampAttack", "ampDecay", "ampSustain", "ampRelease", "glide", "masterLevel" });
    knobs (editor.getSpaceControls(), { "reverbSize", "reverbDamping", "reverbWidth", "reverbMix" });
}

} // namespace morvantis::test
