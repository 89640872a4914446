// The editor, in a real window on a private X server where it matters.

#include "AllocationCounter.h"
#include "EditorControlChecks.h"
#include "EditorInHostWindow.h"
#include "TestHelpers.h"

#include "editor/PluginEditor.h"
#include "editor/CosmicLookAndFeel.h"
#include "presets/PresetBank.h"

#include <random>
#include <thread>

namespace morvantis::test
{
namespace
{
using Editor = MorvantisSynthAudioProcessorEditor;
using Rect = juce::Rectangle<int>;

// Collects the caption text of every control in a group, in the group's own order, so a whole
// group's captions can be compared with one equality check.
template <typename Group>
std::vector<juce::String> captions (const Group& group)
{
    std::vector<juce::String> texts;
    for (const auto& control : group)
        texts.push_back (control->label.getText());
    return texts;
}
} // namespace

// Pins exact pixel rectangles at the default 1120 x 720 and again at the minimum 760 x 520. The
// numbers fit together: the Osc 1 panel ends at 14 + 393 = 407 and the core panel starts at 414,
// and Osc 2 ends at 719 + 387 = 1106, leaving a 14-pixel margin to 1120.
TEST (Editor, LayoutAtTheInitialAndTheSmallestSize)
{
    MorvantisSynthAudioProcessor processor;
    Editor editor (processor);
    // Asserted rather than expected, so the exact rectangles below are only checked when the
    // editor really opened at its default size.
    ASSERT_EQ (editor.getWidth(), 1120);
    ASSERT_EQ (editor.getHeight(), 720);

    EXPECT_EQ (editor.getOsc1Area(), Rect (14, 60, 393, 348));
    EXPECT_EQ (editor.getCoreArea(), Rect (414, 60, 298, 348));
    EXPECT_EQ (editor.getOsc2Area(), Rect (719, 60, 387, 348));
    EXPECT_EQ (editor.getSubNoiseArea(), Rect (14, 415, 316, 291));
    EXPECT_EQ (editor.getFilterArea(), Rect (337, 415, 246, 291));
    EXPECT_EQ (editor.getAmpArea(), Rect (590, 415, 309, 291));
    EXPECT_EQ (editor.getSpaceArea(), Rect (906, 415, 200, 291));
    EXPECT_EQ (editor.getCore().getBounds(), Rect (424, 97, 278, 280));
    EXPECT_EQ (editor.getPresetBrowser().getBounds(), Rect (426, 383, 274, 17));
    EXPECT_EQ (editor.getPresetBox().getBounds(), Rect (17, 0, 181, 17));

    EXPECT_EQ (editor.getOsc1Choices()[0]->getBounds(), Rect (24, 90, 373, 45));
    EXPECT_EQ (editor.getOsc1Controls()[0]->getBounds(), Rect (24, 137, 93, 130));
    // The eighth Osc 1 knob sits at column 3, row 1 of a grid of 93 x 130 cells: x = 24 + 3 * 93 =
    // 303 and y = 137 + 130 = 267.
    EXPECT_EQ (editor.getOsc1Controls()[7]->getBounds(), Rect (24 + 3 * 93, 137 + 130, 93, 130));
    EXPECT_EQ (editor.getOsc2Controls()[0]->getBounds(), Rect (729, 137, 91, 130));
    EXPECT_EQ (editor.getSubNoiseChoices()[0]->getBounds(), Rect (26, 447, 144, 45));
    EXPECT_EQ (editor.getSubNoiseChoices()[1]->getBounds(), Rect (174, 447, 144, 45));
    EXPECT_EQ (editor.getSubNoiseControls()[0]->getBounds(), Rect (24, 492, 98, 204));
    EXPECT_EQ (editor.getFilterChoices()[0]->getBounds(), Rect (347, 447, 226, 45));
    EXPECT_EQ (editor.getFilterControls()[0]->getBounds(), Rect (347, 492, 75, 204));
    EXPECT_EQ (editor.getAmpControls()[0]->getBounds(), Rect (600, 447, 96, 124));
    // The fourth amp knob starts a second row: its y is 447 + 124 = 571, one knob height below the
    // first.
    EXPECT_EQ (editor.getAmpControls()[3]->getBounds(), Rect (600, 571, 96, 124));
    EXPECT_EQ (editor.getSpaceControls()[0]->getBounds(), Rect (916, 447, 90, 124));
    EXPECT_EQ (editor.getSpaceControls()[3]->getBounds(), Rect (916 + 90, 571, 90, 124));

    // At the minimum size every panel shrinks, and an Osc 1 knob drops from 93 x 130 to 60 x 76.
    editor.setSize (760, 520);
    EXPECT_EQ (editor.getOsc1Area(), Rect (14, 60, 263, 240));
    EXPECT_EQ (editor.getCoreArea(), Rect (283, 60, 198, 240));
    EXPECT_EQ (editor.getOsc2Area(), Rect (487, 60, 259, 240));
    EXPECT_EQ (editor.getSubNoiseArea(), Rect (14, 306, 212, 200));
    EXPECT_EQ (editor.getFilterArea(), Rect (232, 306, 164, 200));
    EXPECT_EQ (editor.getAmpArea(), Rect (402, 306, 206, 200));
    EXPECT_EQ (editor.getSpaceArea(), Rect (614, 306, 132, 200));
    EXPECT_EQ (editor.getOsc1Controls()[0]->getWidth(), 60);
    EXPECT_EQ (editor.getOsc1Controls()[0]->getHeight(), 76);
}

// Checks that the editor is resizable within fixed limits, with no aspect ratio kept, and that its
// star field is the same on every call.
TEST (Editor, ResizeLimitsAndStarField)
{
    MorvantisSynthAudioProcessor processor;
    Editor editor (processor);
    EXPECT_TRUE (editor.isResizable());
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 760);
    EXPECT_EQ (constrainer->getMinimumHeight(), 520);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1680);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1080);
    // An aspect ratio of 0 means width and height can change independently.
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);

    // Each pair holds the requested bounds and the result after constraining: 400 x 300 grows to
    // the minimum 760 x 520, 3000 x 2000 shrinks to the maximum 1680 x 1080, and 1300 x 800 is
    // within the range and stays as it is.
    for (auto [asked, expected] : { std::pair { Rect (0, 0, 400, 300), Rect (0, 0, 760, 520) },
                                    std::pair { Rect (0, 0, 3000, 2000), Rect (0, 0, 1680, 1080) },
                                    std::pair { Rect (0, 0, 1300, 800), Rect (0, 0, 1300, 800) } })
    {
        auto bounds = asked;
        // Passes empty limits and stretches only the bottom and right edges, as a drag of the
        // resize corner does.
        constrainer->checkBounds (bounds, editor.getBounds(), {}, false, false, true, true);
        EXPECT_EQ (bounds, expected);
    }

    // The field is the same every time; star 0 from the first two generator steps.
    const auto field = Editor::makeStarField();
    EXPECT_EQ (field, Editor::makeStarField());
    // Star positions are fractions of 65535. This one lands at 23240 / 65535 * 1120 ≈ 397.2 pixels
    // across and 16263 / 65535 * 720 ≈ 178.7 pixels down in the default editor.
    EXPECT_FLOAT_EQ (field[0].x, 23240.0f / 65535.0f);
    EXPECT_FLOAT_EQ (field[0].y, 16263.0f / 65535.0f);
    EXPECT_NEAR (field[0].x * 1120.0f, 397.2f, 0.05f);
    EXPECT_NEAR (field[0].y * 720.0f, 178.7f, 0.05f);
    // Only the x range of each star is checked here.
    for (const auto& star : field)
    {
        EXPECT_GE (star.x, 0.0f);
        EXPECT_LE (star.x, 1.0f);
    }
}

// Checks every group's captions in layout order, that each control drives only its own parameter,
// and the editor's child count and stacking order.
TEST (Editor, ThirtySevenControlsInTheirGroups)
{
    MorvantisSynthAudioProcessor processor;
    Editor editor (processor);

    using Texts = std::vector<juce::String>;
    EXPECT_EQ (captions (editor.getOsc1Choices()), Texts { "WAVEFORM" });
    EXPECT_EQ (captions (editor.getOsc1Controls()), (Texts { "LEVEL", "OCTAVE", "SEMITONE", "FINE", "PULSE", "UNISON", "DETUNE", "SPREAD" }));
    EXPECT_EQ (captions (editor.getOsc2Choices()), Texts { "WAVEFORM" });
    // Osc 2 must carry exactly the same eight captions as Osc 1.
    EXPECT_EQ (captions (editor.getOsc2Controls()), captions (editor.getOsc1Controls()));
    EXPECT_EQ (captions (editor.getSubNoiseChoices()), (Texts { "SUB WAVE", "SUB OCTAVE" }));
    EXPECT_EQ (captions (editor.getSubNoiseControls()), (Texts { "SUB", "NOISE", "NOISE WIDTH" }));
    EXPECT_EQ (captions (editor.getFilterChoices()), Texts { "MODE" });
    EXPECT_EQ (captions (editor.getFilterControls()), (Texts { "CUTOFF", "RESONANCE", "DRIVE" }));
    EXPECT_EQ (captions (editor.getAmpControls()), (Texts { "ATTACK", "DECAY", "SUSTAIN", "RELEASE", "GLIDE", "OUTPUT" }));
    EXPECT_EQ (captions (editor.getSpaceControls()), (Texts { "SIZE", "DAMPING", "WIDTH", "MIX" }));

    // Each control drives its own parameter and nothing else: all 37.
    expectEveryControlDrivesItsOwnParameter (processor, editor);

    // 37 controls, the preset browser, the core view, the tuning and MIDI buttons, the tooltip
    // window and the window's resize corner; the core sits above every control.
    EXPECT_EQ (editor.getNumChildComponents(), 37 + 5 + 1);
    // A child's index is its z-order, with later children drawn in front. Every control must sit
    // below the core's index so the core paints over them. The 43 children are the 37 controls,
    // the 5 other views listed above, and the resize corner.
    const auto coreIndex = editor.getIndexOfChildComponent (&editor.getCore());
    for (auto* child : editor.getChildren())
    {
        // Only parameter knobs and choice lists are held to this; other children may sit above the
        // core.
        if (dynamic_cast<morvantis::ParameterControl*> (child) != nullptr || dynamic_cast<morvantis::ChoiceControl*> (child) != nullptr)
        {
            EXPECT_LT (editor.getIndexOfChildComponent (child), coreIndex);
        }
    }
}

// At every size the editor can take, the seven panels, the core and the preset browser keep
// apart, and every control stays inside its own panel, clear of its neighbours.
TEST (Editor, NothingOverlapsAtAnySize)
{
    // One editor is resized in place through every size, so layout must be fully recomputed on
    // each resize rather than depending on the first one.
    MorvantisSynthAudioProcessor processor;
    Editor editor (processor);
    // Covers the minimum, the default and the maximum, plus two sizes in between; 1300 x 1000
    // changes the aspect ratio as well.
    for (auto [width, height] : { std::pair { 760, 520 }, { 1000, 600 }, { 1120, 720 }, { 1300, 1000 }, { 1680, 1080 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        editor.setSize (width, height);

        const Rect panels[] { editor.getOsc1Area(), editor.getCoreArea(), editor.getOsc2Area(), editor.getSubNoiseArea(),
                              editor.getFilterArea(), editor.getAmpArea(), editor.getSpaceArea() };
        // Starting b at a + 1 checks each unordered pair exactly once, which is 21 pairs for the 7
        // panels.
        for (size_t a = 0; a < std::size (panels); ++a)
        {
            EXPECT_TRUE (editor.getLocalBounds().contains (panels[a])) << a;
            for (size_t b = a + 1; b < std::size (panels); ++b)
                EXPECT_FALSE (panels[a].intersects (panels[b])) << a << " and " << b;
        }
        EXPECT_TRUE (editor.getCoreArea().contains (editor.getCore().getBounds()));
        EXPECT_TRUE (editor.getCoreArea().contains (editor.getPresetBrowser().getBounds()));
        EXPECT_FALSE (editor.getCore().getBounds().intersects (editor.getPresetBrowser().getBounds()));

        // The tuning and MIDI buttons sit in the header, apart, clear of the panels and of the
        // centred title.
        const auto titleWidth = juce::Font (20.0f, juce::Font::bold).getStringWidth ("M O R V A N T I S   S Y N T H");
        // The title is centred, so its right edge is at (width + titleWidth) / 2. For example,
        // with a 300-pixel title at width 760, both buttons must start beyond x = 530.
        for (auto* button : { &editor.getTuningButton(), &editor.getMidiButton() })
        {
            EXPECT_TRUE (editor.getLocalBounds().contains (button->getBounds()));
            // A button's bottom may not go below the top of the panel row, which keeps it in the
            // header.
            EXPECT_LE (button->getBottom(), editor.getOsc1Area().getY());
            EXPECT_GT (button->getX(), (width + titleWidth) / 2);
        }
        EXPECT_FALSE (editor.getTuningButton().getBounds().intersects (editor.getMidiButton().getBounds()));

        // Every control must lie wholly inside its panel and clear of every other control of that
        // panel.
        const auto inPanel = [&] (Rect panel, std::vector<Rect> controls)
        {
            for (size_t a = 0; a < controls.size(); ++a)
            {
                EXPECT_TRUE (panel.contains (controls[a])) << controls[a].toString() << " outside " << panel.toString();
                for (size_t b = a + 1; b < controls.size(); ++b)
                    EXPECT_FALSE (controls[a].intersects (controls[b])) << controls[a].toString() << " on " << controls[b].toString();
            }
        };
        // A comma fold calls one lambda per group, in argument order. It appends all the bounds to
        // a single vector, so a panel's choice lists and knobs are checked against each other.
        const auto boundsOf = [] (auto&... groups)
        {
            std::vector<Rect> bounds;
            (..., [&] { for (const auto& control : groups) bounds.push_back (control->getBounds()); }());
            return bounds;
        };
        inPanel (editor.getOsc1Area(), boundsOf (editor.getOsc1Choices(), editor.getOsc1Controls()));
        inPanel (editor.getOsc2Area(), boundsOf (editor.getOsc2Choices(), editor.getOsc2Controls()));
        inPanel (editor.getSubNoiseArea(), boundsOf (editor.getSubNoiseChoices(), editor.getSubNoiseControls()));
        inPanel (editor.getFilterArea(), boundsOf (editor.getFilterChoices(), editor.getFilterControls()));
        // The amp and space panels have only knobs, no choice lists.
        inPanel (editor.getAmpArea(), boundsOf (editor.getAmpControls()));
        inPanel (editor.getSpaceArea(), boundsOf (editor.getSpaceControls()));
    }
}

namespace
{
// Searches the groups in the order given and returns the first knob with this caption. Because Osc
// 1 and Osc 2 share captions, "LEVEL", "FINE" and "UNISON" always resolve to the Osc 1 knob. A
// miss aborts the whole test binary, since a reference has to be returned.
ParameterControl& controlCaptioned (std::initializer_list<const Editor::ParameterControls*> groups, const juce::String& caption)
{
    for (const auto* group : groups)
        for (const auto& control : *group)
            if (control->label.getText() == caption)
                return *control;
    ADD_FAILURE() << "no knob captioned " << caption;
    std::abort();
}

/** The knob's value box: the label the slider edits its value in. */
juce::Label& valueBox (ParameterControl& control)
{
    // A knob without a value box aborts for the same reason controlCaptioned does.
    auto* box = control.getValueBox();
    if (box == nullptr)
    {
        ADD_FAILURE() << "the slider has no value box";
        std::abort();
    }
    return *box;
}
} // namespace

// The value boxes show the parameter's text and its unit once, and read what is typed into them.
TEST (Editor, ValueBoxesShowUnitsOnceAndReadTypedValues)
{
    MorvantisSynthAudioProcessor processor;
    Editor editor (processor);
    // Only knob groups are listed, because only knobs have value boxes.
    const auto groups = { &editor.getOsc1Controls(), &editor.getOsc2Controls(), &editor.getSubNoiseControls(),
                          &editor.getFilterControls(), &editor.getAmpControls(), &editor.getSpaceControls() };

    // The texts each knob shows straight after the processor is constructed, each with its unit
    // written only once.
    const std::pair<const char*, const char*> shown[] {
        { "CUTOFF", "12500 Hz" }, { "ATTACK", "0.035 s" }, { "DECAY", "0.800 s" }, { "RELEASE", "2.40 s" },
        { "OUTPUT", "-12.0 dB" }, { "DRIVE", "0.0 dB" }, { "FINE", "0 cents" }, { "LEVEL", "0.62" }, { "OCTAVE", "0" },
    };
    for (const auto& [caption, text] : shown)
        EXPECT_EQ (valueBox (controlCaptioned (groups, caption)).getText(), text) << caption;

    // At every size every value, with its unit, fits its box (narrowed at most as far as the
    // box allows) instead of being cut off.
    for (auto [width, height] : { std::pair { 1000, 600 }, { 1680, 1080 }, { 760, 520 } })
    {
        editor.setSize (width, height);
        for (const auto* group : groups)
            for (const auto& control : *group)
            {
                auto& slider = control->slider;
                auto& box = valueBox (*control);
                // The room for text is the box's width less its border on both sides.
                const auto available = (float) box.getBorderSize().subtractedFrom (box.getLocalBounds()).getWidth();
                // The two ends of the range and the current value are tried; the ends usually give
                // the longest texts.
                for (const auto value : { slider.getMinimum(), slider.getMaximum(), slider.getValue() })
                {
                    const auto text = slider.getTextFromValue (value);
                    ASSERT_GT (box.getMinimumHorizontalScale(), 0.0f);
                    EXPECT_GE (box.getFont().getHeight(), ParameterControl::smallestValueTextHeight);
                    // A label may squeeze text down to its minimum horizontal scale. Even at that
                    // narrowest width the text must still fit, and the font may not drop below the
                    // smallest allowed height.
                    EXPECT_LE (box.getFont().getStringWidthFloat (text) * box.getMinimumHorizontalScale(), available)
                        << control->label.getText() << " shows " << text << " at " << width << " x " << height;
                }
            }
    }

    // What is typed into a knob's box, the parameter it drives, the raw value expected afterwards,
    // and the text the box then shows.
    struct Typing { const char* caption; const char* typed; const char* id; float expected; const char* showsAfter; };
    // The rows run in order. "800 ms" is read as 0.8 s and "2.5k" as 2500 Hz, and a bare "-6" is
    // taken in dB. "loud" cannot be read, so the -6 left by the row before stays. "7" unison
    // voices is limited to 4.
    const Typing typing[] {
        { "DECAY", "800 ms", "ampDecay", 0.8f, "0.800 s" },
        { "CUTOFF", "2.5k", "filterCutoff", 2500.0f, "2500 Hz" },
        { "OUTPUT", "-6", "masterLevel", -6.0f, "-6.0 dB" },
        { "OUTPUT", "loud", "masterLevel", -6.0f, "-6.0 dB" },
        { "UNISON", "7", "osc1Unison", 4.0f, "4" },
    };
    for (const auto& t : typing)
    {
        SCOPED_TRACE (juce::String (t.caption) + " typed \"" + t.typed + "\"");
        auto& box = valueBox (controlCaptioned (groups, t.caption));
        box.setText (t.typed, juce::sendNotificationSync);
        // The raw parameter value is in the parameter's own units, such as Hz or dB, not the
        // normalised 0 to 1 range.
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue (t.id)->load(), t.expected, 1.0e-4f);
        EXPECT_EQ (box.getText(), t.showsAfter);
    }
}

TEST (Editor, ProgramListShowsAndAppliesPrograms)
{
    MorvantisSynthAudioProcessor processor;
    // Program index 5 is the sixth entry, shown with the number 06.
    processor.setCurrentProgram (5);
    // Changing a parameter after choosing the program is what makes the list add " *" to the
    // program's name.
    setRawParameter (processor.getValueTreeState(), "masterLevel", -3.0f); // moved away after choosing

    Editor editor (processor);
    auto& list = editor.getPresetBox();
    // There are 114 programs, and each item ID is its index plus 1, since a ComboBox ID of 0 means
    // nothing is selected. The first, the last and the two around index 31/32 are sampled.
    ASSERT_EQ (list.getNumItems(), 114);
    for (int i : { 0, 31, 32, 113 })
    {
        EXPECT_EQ (list.getItemId (i), i + 1);
        EXPECT_EQ (list.getItemText (i), PresetBank::name (i));
    }
    EXPECT_EQ (list.getText(), "06 Solar Flare *") << "the program, marked as changed since";
    // Opening the editor must leave the changed -3 dB alone rather than reapplying the program.
    EXPECT_EQ (processor.getParameterReferences().masterLevel->load(), -3.0f); // opening applied nothing
    EXPECT_EQ (list.getTooltip(), "Morvantis Synth preset bank");

    // Item ID 24 selects program index 23; the three lines below check that its values were
    // applied.
    list.setSelectedId (24, juce::sendNotificationSync); // "24 Gravity Well"
    EXPECT_EQ (processor.getCurrentProgram(), 23);
    EXPECT_EQ (processor.getParameterReferences().osc1Octave->load(), -2.0f);
    EXPECT_EQ (processor.getParameterReferences().masterLevel->load(), -12.0f);

    // The knobs follow the program.
    editor.refreshFromProcessor();
    // The cutoff knob is the first filter knob; after the refresh it shows program 23's cutoff of
    // 420 Hz.
    EXPECT_NEAR (editor.getFilterControls()[0]->slider.getValue(), 420.0, 0.01);

    // So does the list when the host picks a program, on the editor's own timer.
    processor.setCurrentProgram (40);
    // The host's program 40 appears as item ID 41, and only once the editor's timer has run, so
    // messages are pumped until it does.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getSelectedId() == 41; }));
    EXPECT_NEAR (editor.getFilterControls()[0]->slider.getValue(), processor.getParameterReferences().filterCutoff->load(), 0.01);
}

// A thread standing in for the host's audio thread automates every parameter for 400 blocks while
// the message thread keeps running. It counts allocations, then checks that the controls catch up.
TEST (Editor, HostAutomationOnTheAudioThreadRunsNothingOfTheEditors)
{
    // With the editor open, a host automates every parameter from its audio thread between
    // blocks. Nothing of the editor may run there: no allocation (and no message posted,
    // which would lock); the controls catch up on the message thread.
    MorvantisSynthAudioProcessor processor;
    // Prepared at 48 kHz with 256-sample blocks, matching the buffer the audio thread processes.
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    EditorInHostWindow host (processor);
    auto& editor = host.editor();
    // Waits until the editor is really on screen, so its parameter listeners are attached before
    // automation starts.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return editor.isShowing(); }));

    // Only the audio thread writes this count, and it is read after join(), which orders the write
    // before the read.
    size_t allocations = 0;
    std::atomic<bool> finished { false };
    std::thread audioThread ([&]
    {
        // A fixed seed makes every run automate the same sequence of values.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto& parameters = processor.getParameters();

        for (int block = 0; block < 400; ++block)
        {
            // The counter covers one block: all the parameter changes plus processBlock.
            ScopedAllocationCounter counter;
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (value (random));
            processor.processBlock (buffer, midi);
            allocations += counter.count();
        }
        finished = true;
    });
    // The message thread keeps running meanwhile, as in a host.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return finished.load(); }));
    // Joined before the count is read, so the last block's allocations are included.
    audioThread.join();
    EXPECT_EQ (allocations, 0u);

    // The controls show the last values within a few refreshes.
    auto& cutoff = *editor.getFilterControls()[0];
    // The cutoff knob must reach the last automated value within 0.01, which only happens once
    // refreshes on the message thread have run.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (cutoff.slider.getValue() - processor.getParameterReferences().filterCutoff->load()) < 0.01; }));
    auto& mode = *editor.getFilterChoices()[0];
    // The filter mode list's index must equal the choice parameter's raw value.
    EXPECT_EQ (mode.comboBox.getSelectedItemIndex(), (int) processor.getParameterReferences().filterType->load());
}

// Opens, resizes and closes the editor three times on the same processor, so each close must leave
// the processor ready for a fresh editor.
TEST (Editor, OpensResizesAndClosesInAHostWindowRepeatedly)
{
    MorvantisSynthAudioProcessor processor;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        // Held by a unique_ptr so the window and editor can be destroyed at a chosen point, by
        // reset() below.
        auto host = std::make_unique<EditorInHostWindow> (processor);
        auto* editor = &host->base();
        ASSERT_NE (dynamic_cast<Editor*> (editor), nullptr);

        auto& cosmic = dynamic_cast<Editor&> (*editor);
        // The core view must report itself ready before the resizes begin.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return cosmic.getCore().isReady(); }));

        for (auto size : { juce::Point<int> (760, 520), juce::Point<int> (1680, 1080), juce::Point<int> (1000, 700) })
        {
            editor->setSize (size.x, size.y);
            // Running the message loop for 60 ms lets the work queued by the resize happen before
            // the checks.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
            EXPECT_EQ (editor->getWidth(), size.x);
            // Osc 1 keeps its 14-pixel left margin at every size.
            EXPECT_EQ (cosmic.getOsc1Area().getX(), 14);
        }

        // The host's destructor tells the processor that the editor is going, so afterwards the
        // processor must have no active editor.
        host.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
}

} // namespace morvantis::test

namespace morvantis::test
{
// Hovers a real pointer over a knob in a window and checks that the ring painted around the dial
// becomes clearly more opaque.
TEST (CosmicLookAndFeel, HoverRingOnlyWhileTheMouseIsOver)
{
    CosmicLookAndFeel lookAndFeel;
    // With no text box, the dial has the whole 60 x 60 area to itself.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 60, 60);

    juce::DocumentWindow window ("Knob", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    // With no title bar the knob sits at the window's origin, so window coordinates are knob
    // coordinates.
    window.setTitleBarHeight (0);
    window.setContentNonOwned (&knob, true);
    window.setTopLeftPosition (100, 100);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // The ring sits 2 pixels outside the rim (radius 26 around (30, 30)), thickness 3.
    const auto ringAlpha = [&knob]
    {
        // The snapshot takes the two sample points at the top and left of the dial, 26 pixels from
        // its centre. It adds their alphas, so the sum ranges from 0 to 510.
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), false, 1.0f);
        return image.getPixelAt (30, 4).getAlpha() + image.getPixelAt (4, 30).getAlpha();
    };

    // The pointer as the windowing system reports it to the window.
    const auto movePointer = [&window] (juce::Point<float> position)
    {
        // The modifiers are empty, so each call is a plain move with no button held.
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    };

    // Moving in first and then out to a point outside the window produces a mouse exit, so the
    // knob starts out plainly not hovered.
    movePointer ({ 59.0f, 59.0f }); // in the window's corner, off the knob's dial but over the knob
    movePointer ({ -50.0f, -50.0f });
    ASSERT_FALSE (knob.isMouseOverOrDragging());
    const auto away = ringAlpha();

    movePointer ({ 30.0f, 30.0f });
    ASSERT_TRUE (knob.isMouseOverOrDragging()) << "the pointer never reached the knob";
    const auto over = ringAlpha();

    // Hovering must raise the summed alpha by more than 20.
    EXPECT_GT (over, away + 20) << over << " against " << away;

    // The knob is detached from the window and from the look-and-feel before the local objects are
    // destroyed.
    window.clearContentComponent();
    knob.setLookAndFeel (nullptr);
}
} // namespace morvantis::test
