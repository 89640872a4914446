// MIDI learn in the editor, in a real window on the private X server: a control learns from a
// controller sent through the audio path, shows its mark and tooltip, forgets; the header's
// list, the range dialog, the default map, and the keyboard route to a control's menu.

#include "DialogHelpers.h"
#include "EditorInHostWindow.h"
#include "TestHelpers.h"

#include "core/MidiMap.h"

namespace morvantis::test
{
namespace
{
struct MidiLearnEditor : ::testing::Test
{
    MidiLearnEditor() { MidiMap::defaultFile().deleteFile(); }
    ~MidiLearnEditor() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        MidiMap::defaultFile().deleteFile();
    }

    ProcessorHarness harness;
    MorvantisSynthAudioProcessor& processor = harness.processor;
    MidiLearn& learn = processor.getMidiLearn();
    EditorInHostWindow host { processor };
    MorvantisSynthAudioProcessorEditor& editor = host.editor();
    ParameterControl& cutoff = *editor.getFilterControls()[0];
    ChoiceControl& mode = *editor.getFilterChoices()[0];
    ParameterControl& reverbMix = *editor.getSpaceControls()[3];

    /** A controller through the audio path, then the editor's next frame. */
    void turnKnob (int cc, int value, int channel = 1)
    {
        harness.render (64, { controller (5, cc, value, channel) });
        editor.refreshFromProcessor();
    }

    juce::String tooltipOf (juce::Component& component) { return editor.getTooltipWindow().getTipFor (component); }
};
} // namespace

TEST_F (MidiLearnEditor, AControlLearnsShowsItsControllerAndForgets)
{
    ASSERT_EQ (cutoff.getParameterId(), juce::String ("filterCutoff"));
    ASSERT_EQ (reverbMix.getParameterId(), juce::String ("reverbMix"));

    // The reverb's knobs learn too.
    EXPECT_NE (findMenuItem (editor.getMidiMapMenus().controlMenu ("reverbMix"), "Learn MIDI controller"), nullptr);
    EXPECT_EQ (tooltipOf (cutoff.slider), juce::String());

    ASSERT_TRUE (chooseMenuItem (editor.getMidiMapMenus().controlMenu ("filterCutoff"), "Learn MIDI controller"));
    editor.refreshFromProcessor();
    EXPECT_TRUE (cutoff.getMidiMappingView().waitingForController);
    EXPECT_TRUE (tooltipOf (cutoff.slider).startsWith ("Waiting for a MIDI controller"));
    EXPECT_NE (findMenuItem (editor.getMidiMapMenus().controlMenu ("filterCutoff"), "Cancel learning"), nullptr);

    // Bank select does not bind; the next control change does, on its channel.
    turnKnob (0, 3, 2);
    EXPECT_TRUE (cutoff.getMidiMappingView().waitingForController);
    turnKnob (74, 3, 2);
    EXPECT_FALSE (cutoff.getMidiMappingView().waitingForController);
    EXPECT_EQ (cutoff.getMidiMappingView().description, juce::String ("CC 74, channel 2, full range"));
    EXPECT_EQ (tooltipOf (cutoff.slider), juce::String ("MIDI: CC 74, channel 2, full range"));
    ASSERT_NE (cutoff.getValueBox(), nullptr);
    EXPECT_EQ (tooltipOf (*cutoff.getValueBox()), tooltipOf (cutoff.slider));

    // The mark is drawn: the label's corner changes colour.
    const auto corner = [&] {
        const auto image = cutoff.createComponentSnapshot (cutoff.getLocalBounds());
        const auto label = cutoff.label.getBounds();
        return image.getPixelAt (label.getRight() - 5, label.getCentreY());
    };
    const auto marked = corner();

    // The knob follows the controller within a frame.
    turnKnob (74, 127, 2);
    EXPECT_DOUBLE_EQ (cutoff.slider.getValue(), cutoff.slider.getMaximum());

    ASSERT_TRUE (chooseMenuItem (editor.getMidiMapMenus().controlMenu ("filterCutoff"), "Forget MIDI controller"));
    editor.refreshFromProcessor();
    EXPECT_EQ (cutoff.getMidiMappingView().description, juce::String());
    EXPECT_EQ (tooltipOf (cutoff.slider), juce::String());
    EXPECT_NE (corner(), marked);
    EXPECT_TRUE (learn.getMap().mappings.empty());
}

TEST_F (MidiLearnEditor, EscapeOrASecondClickCancelsLearning)
{
    learn.startLearning ("filterCutoff");
    editor.refreshFromProcessor();
    ASSERT_TRUE (cutoff.getMidiMappingView().waitingForController);
    ASSERT_NE (editor.getPeer(), nullptr);
    cutoff.slider.grabKeyboardFocus();
    EXPECT_TRUE (editor.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    editor.refreshFromProcessor();
    EXPECT_FALSE (cutoff.getMidiMappingView().waitingForController);

    // A click on the waiting control cancels, and does not move it.
    learn.startLearning ("filterType");
    editor.refreshFromProcessor();
    const auto before = processor.getValueTreeState().getParameter ("filterType")->getValue();
    const auto centre = mode.comboBox.getLocalBounds().getCentre().toFloat();
    mode.comboBox.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                                               0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &mode.comboBox, &mode.comboBox, juce::Time::getCurrentTime(),
                                               centre, juce::Time::getCurrentTime(), 1, false));
    editor.refreshFromProcessor();
    EXPECT_EQ (learn.getLearningParameter(), juce::String());
    EXPECT_FALSE (mode.getMidiMappingView().waitingForController);
    EXPECT_FALSE (aMenuIsOpen()) << "the click did not open the list";
    turnKnob (74, 64);
    EXPECT_TRUE (learn.getMap().mappings.empty());
    EXPECT_EQ (processor.getValueTreeState().getParameter ("filterType")->getValue(), before);
}

// Shift+F10 on a focused control opens its menu, as a right-click does: the route for people
// who do not use a mouse.
TEST_F (MidiLearnEditor, ShiftF10OrARightClickOpensAControlsMenu)
{
    ASSERT_NE (editor.getPeer(), nullptr);
    for (auto* widget : std::initializer_list<juce::Component*> { &cutoff.slider, &mode.comboBox, &reverbMix.slider })
    {
        SCOPED_TRACE (widget->getParentComponent()->getName());
        widget->grabKeyboardFocus();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return widget->hasKeyboardFocus (false); }, 5000));
        EXPECT_TRUE (editor.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_TRUE (pumpMessagesUntil (aMenuIsOpen, 5000));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpMessagesUntil ([] { return ! aMenuIsOpen(); }, 5000));
    }

    const auto value = cutoff.slider.getValue();
    const auto centre = cutoff.slider.getLocalBounds().getCentre().toFloat();
    const juce::MouseEvent rightClick (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::rightButtonModifier,
                                       0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &cutoff.slider, &cutoff.slider, juce::Time::getCurrentTime(),
                                       centre, juce::Time::getCurrentTime(), 1, false);
    cutoff.slider.mouseDown (rightClick);
    cutoff.slider.mouseDrag (rightClick.withNewPosition (centre.translated (0.0f, -60.0f)));
    EXPECT_TRUE (pumpMessagesUntil (aMenuIsOpen, 5000));
    EXPECT_EQ (cutoff.slider.getValue(), value) << "a right-drag does not turn the knob";
}

// The header's list: every mapping with its controller, channel and range; a range set in the
// parameter's units; a channel; removal, clearing, and the default for new instances.
TEST_F (MidiLearnEditor, TheMappingListShowsChangesAndKeepsTheDefault)
{
    auto& menus = editor.getMidiMapMenus();
    EXPECT_NE (findMenuItem (menus.listMenu(), "No MIDI controllers mapped: right-click a control to learn one"), nullptr);
    EXPECT_FALSE (findMenuItem (menus.listMenu(), "Load default")->isEnabled);

    editor.getMidiButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil (aMenuIsOpen, 5000));
    juce::PopupMenu::dismissAllActiveMenus();

    MidiMap map;
    map.mappings = { { 74, 1, "filterCutoff" }, { 91, 0, "reverbMix" } };
    learn.setMap (map);
    editor.refreshFromProcessor();
    EXPECT_EQ (reverbMix.getMidiMappingView().description, juce::String ("CC 91, any channel, full range"));

    // A narrower range, typed in Hz.
    menus.askForRange ("filterCutoff");
    auto* dialog = waitForDialog ("MIDI Controller Range");
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("from")->setText ("200 Hz");
    dialog->getTextEditor ("to")->setText ("8000");
    ASSERT_TRUE (press (dialog, "Set"));
    auto* parameter = processor.getValueTreeState().getParameter ("filterCutoff");
    const auto rangedMap = learn.getMap();
    const auto* mapping = rangedMap.find ("filterCutoff");
    ASSERT_NE (mapping, nullptr);
    EXPECT_NEAR (parameter->convertFrom0to1 (mapping->min), 200.0f, 0.5f);
    EXPECT_NEAR (parameter->convertFrom0to1 (mapping->max), 8000.0f, 1.0f);
    turnKnob (74, 0);
    EXPECT_NEAR (processor.getParameterReferences().filterCutoff->load(), 200.0f, 0.5f);
    turnKnob (74, 127);
    EXPECT_NEAR (processor.getParameterReferences().filterCutoff->load(), 8000.0f, 1.0f);

    const auto list = menus.listMenu();
    const auto cutoffEntry = learn.nameOf ("filterCutoff") + ": " + MidiMapMenus::describe (learn, "filterCutoff");
    EXPECT_TRUE (cutoffEntry.contains ("CC 74, channel 1, 200") && cutoffEntry.contains (" to 8000")) << cutoffEntry;
    EXPECT_NE (findMenuItem (list, cutoffEntry), nullptr) << cutoffEntry;
    EXPECT_NE (findMenuItem (list, learn.nameOf ("reverbMix") + ": CC 91, any channel, full range"), nullptr);

    // A channel from the list, then the default for new instances.
    ASSERT_TRUE (chooseMenuItem (list, "16")); // the first mapping's channel submenu
    EXPECT_EQ (learn.getMap().find ("filterCutoff")->channel, 16);
    ASSERT_TRUE (chooseMenuItem (menus.listMenu(), "Save as default for new instances"));
    EXPECT_TRUE (press (waitForDialog ("MIDI map saved"), "OK"));
    {
        MorvantisSynthAudioProcessor another;
        EXPECT_EQ (another.getMidiLearn().getMap(), learn.getMap());
    }

    ASSERT_TRUE (chooseMenuItem (menus.listMenu(), "Remove"));
    EXPECT_EQ (learn.getMap().mappings.size(), 1u);
    ASSERT_TRUE (chooseMenuItem (menus.listMenu(), "Clear all"));
    editor.refreshFromProcessor();
    EXPECT_TRUE (learn.getMap().mappings.empty());
    EXPECT_EQ (cutoff.getMidiMappingView().description, juce::String());

    ASSERT_TRUE (chooseMenuItem (menus.listMenu(), "Load default"));
    editor.refreshFromProcessor();
    EXPECT_EQ (learn.getMap().mappings.size(), 2u);
    EXPECT_TRUE (cutoff.getMidiMappingView().description.startsWith ("CC 74, channel 16"));

    // A damaged default: a clear message, and the mappings stay.
    MidiMap::defaultFile().replaceWithText ("<MidiMap><Control cc=\"64\" parameter=\"glide\"/></MidiMap>");
    ASSERT_TRUE (chooseMenuItem (menus.listMenu(), "Load default"));
    EXPECT_TRUE (press (waitForDialog ("The default MIDI map was not loaded"), "OK"));
    EXPECT_EQ (learn.getMap().mappings.size(), 2u);
}

// Learning a controller another control has moves it there, and the editor says so.
TEST_F (MidiLearnEditor, LearningABoundControllerSaysWhereItMoved)
{
    learn.startLearning ("filterCutoff");
    turnKnob (74, 10);
    learn.startLearning ("filterResonance");
    turnKnob (74, 10);
    auto* said = waitForDialog ("MIDI controller moved");
    ASSERT_NE (said, nullptr);
    EXPECT_TRUE (press (said, "OK"));
    EXPECT_EQ (cutoff.getMidiMappingView().description, juce::String());
    EXPECT_TRUE (editor.getFilterControls()[1]->getMidiMappingView().description.startsWith ("CC 74"));
}

} // namespace morvantis::test
