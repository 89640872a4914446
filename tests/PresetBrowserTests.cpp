// The preset browser in the editor, in a real window on the private X server, driven through
// its buttons and dialogs as a player drives it: save, find, step, rename, delete, the edited
// mark, a project reopened. Presets go to this test run's scratch data folder.

#include "DialogHelpers.h"
#include "EditorInHostWindow.h"
#include "TestHelpers.h"

#include "presets/PresetBank.h"
#include "presets/PresetLibrary.h"

namespace morvantis::test
{
namespace
{
/** The browser's list, as the player sees it: headings and items in order. */
juce::StringArray itemsAfterTheFactoryPrograms (juce::ComboBox& list)
{
    juce::StringArray texts;
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItemId (i) >= PresetBrowser::firstUserItemId)
            texts.add (list.getItemText (i));
    return texts;
}

struct BrowserTest : ::testing::Test
{
    BrowserTest() { PresetLibrary::defaultFolder().deleteRecursively(); }
    ~BrowserTest() override { PresetLibrary::defaultFolder().deleteRecursively(); }

    MorvantisSynthAudioProcessor processor;
};

/** Saves the sound through the Save button's dialog. */
void saveThroughTheDialog (PresetBrowser& browser, const juce::String& name, const juce::String& category)
{
    browser.saveButton.triggerClick();
    auto* dialog = waitForDialog ("Save Preset");
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText (name);
    dialog->getTextEditor ("category")->setText (category);
    ASSERT_TRUE (press (dialog, "Save"));
}
} // namespace

TEST_F (BrowserTest, SaveFindStepRenameAndDelete)
{
    EditorInHostWindow host (processor);
    auto& browser = host.editor().getPresetBrowser();
    auto& list = host.editor().getPresetBox();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return host.editor().isShowing(); }));

    // Save two sounds; the folder is made, the files are there, the list shows them by category.
    processor.setCurrentProgram (23);
    saveThroughTheDialog (browser, "Deep Well", "Bass");
    setRawParameter (processor.getValueTreeState(), "reverbMix", 0.5f);
    saveThroughTheDialog (browser, "Airy", "Pads");
    const auto folder = PresetLibrary::defaultFolder();
    EXPECT_TRUE (folder.getChildFile ("Bass/Deep Well.mvpreset").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Pads/Airy.mvpreset").existsAsFile());
    EXPECT_EQ (itemsAfterTheFactoryPrograms (list).joinIntoString (", "), "Deep Well, Airy");
    EXPECT_EQ (list.getText(), "Airy") << "the saved preset is the loaded sound, unedited";

    // Saving onto an existing name asks first; "Cancel" keeps the file as it was.
    const auto before = folder.getChildFile ("Pads/Airy.mvpreset").loadFileAsString();
    setRawParameter (processor.getValueTreeState(), "reverbMix", 0.7f);
    saveThroughTheDialog (browser, "Airy", "Pads");
    ASSERT_TRUE (press (waitForDialog ("Replace the preset?"), "Cancel"));
    EXPECT_EQ (folder.getChildFile ("Pads/Airy.mvpreset").loadFileAsString(), before);
    saveThroughTheDialog (browser, "Airy", "Pads");
    ASSERT_TRUE (press (waitForDialog ("Replace the preset?"), "Replace"));
    EXPECT_NE (folder.getChildFile ("Pads/Airy.mvpreset").loadFileAsString(), before);

    // A name the folder cannot take is refused with a message, and nothing is written.
    saveThroughTheDialog (browser, "../../escape", "Pads");
    ASSERT_TRUE (press (waitForDialog ("The preset was not saved"), "OK"));
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("escape.mvpreset").exists());

    // Stepping: from the last factory program the next is the first of the player's presets,
    // and back; from the last preset, round to the first program.
    list.setSelectedId (114, juce::sendNotificationSync);
    browser.nextButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.getLoadedSound().name == "Deep Well"; }));
    EXPECT_EQ (processor.getParameterReferences().osc1Octave->load(), -2.0f) << "the sound saved from 24 Gravity Well";
    browser.nextButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.getLoadedSound().name == "Airy"; }));
    browser.nextButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.getLoadedSound().name == PresetBank::name (0); }));
    browser.previousButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return processor.getLoadedSound().name == "Airy"; }));
    EXPECT_NEAR (processor.getParameterReferences().reverbMix->load(), 0.7f, 1.0e-6f);

    // The edited mark comes with a change and goes with a fresh load.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getText() == "Airy"; }));
    setRawParameter (processor.getValueTreeState(), "filterResonance", 0.8f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getText() == "Airy *"; }));
    browser.previousButton.triggerClick();
    browser.nextButton.triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getText() == "Airy"; }));

    // Rename through the menu's dialog.
    ASSERT_NE (browser.getShownUserPreset(), nullptr);
    browser.askToRename();
    auto* renaming = waitForDialog ("Rename Preset");
    ASSERT_NE (renaming, nullptr);
    renaming->getTextEditor ("name")->setText ("Breeze");
    ASSERT_TRUE (press (renaming, "Rename"));
    EXPECT_FALSE (folder.getChildFile ("Pads/Airy.mvpreset").exists());
    EXPECT_TRUE (folder.getChildFile ("Pads/Breeze.mvpreset").existsAsFile());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return list.getText() == "Breeze"; }));
    EXPECT_EQ (itemsAfterTheFactoryPrograms (list).joinIntoString (", "), "Deep Well, Breeze");

    // Delete, after saying yes; the sound stays loaded.
    browser.askToDelete();
    ASSERT_TRUE (press (waitForDialog ("Delete the preset?"), "Delete"));
    EXPECT_FALSE (folder.getChildFile ("Pads/Breeze.mvpreset").exists());
    EXPECT_EQ (itemsAfterTheFactoryPrograms (list).joinIntoString (", "), "Deep Well");
    EXPECT_NEAR (processor.getParameterReferences().reverbMix->load(), 0.7f, 1.0e-6f);

    // The menu offers what applies: no rename or delete for a factory program.
    list.setSelectedId (3, juce::sendNotificationSync);
    const auto menu = browser.createManageMenu();
    juce::StringArray enabled;
    for (juce::PopupMenu::MenuItemIterator item (menu); item.next();)
        if (item.getItem().isEnabled && item.getItem().text.isNotEmpty())
            enabled.add (item.getItem().text);
    EXPECT_EQ (enabled.joinIntoString (", "), "Import Presets..., Show Presets Folder");
}

// Files put in the folder by hand (or by another instance) appear when the list opens; one
// that goes away before it is chosen is reported, and the sound stays as it was.
TEST_F (BrowserTest, TheFolderIsReadAgainWhenTheListOpens)
{
    EditorInHostWindow host (processor);
    auto& browser = host.editor().getPresetBrowser();
    auto& list = host.editor().getPresetBox();
    EXPECT_TRUE (itemsAfterTheFactoryPrograms (list).isEmpty());

    juce::String error;
    MorvantisSynthAudioProcessor other;
    other.setCurrentProgram (60);
    ASSERT_EQ (PresetLibrary().save (PresetFile::fromState (other.getValueTreeState(), "From Elsewhere", "Shared"), false, error),
               PresetLibrary::Result::done) << error;
    PresetLibrary::defaultFolder().getChildFile ("Shared/junk.mvpreset").replaceWithText ("junk");

    list.showPopup();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_EQ (itemsAfterTheFactoryPrograms (list).joinIntoString (", "), "From Elsewhere");

    const auto values = rawValues (processor);
    PresetLibrary::defaultFolder().getChildFile ("Shared/From Elsewhere.mvpreset").deleteFile();
    list.setSelectedId (PresetBrowser::firstUserItemId, juce::sendNotificationSync);
    ASSERT_TRUE (press (waitForDialog ("The preset could not be loaded"), "OK"));
    EXPECT_EQ (rawValues (processor), values);
    juce::ignoreUnused (browser);
}

// A project saved with a user preset loaded, and changed, reopens with that name and the mark;
// a project from an earlier build shows the host's program as before.
TEST_F (BrowserTest, AReopenedProjectShowsWhatWasLoaded)
{
    juce::String error;
    ASSERT_EQ (PresetLibrary().save (PresetFile::fromState (processor.getValueTreeState(), "Night Drive", "Leads"), false, error),
               PresetLibrary::Result::done);
    juce::MemoryBlock project, olderProject;
    {
        EditorInHostWindow host (processor);
        auto& list = host.editor().getPresetBox();
        list.showPopup();
        juce::PopupMenu::dismissAllActiveMenus();
        list.setSelectedId (PresetBrowser::firstUserItemId, juce::sendNotificationSync);
        setRawParameter (processor.getValueTreeState(), "glide", 0.3f);
        processor.getStateInformation (project);
    }
    MorvantisSynthAudioProcessor fresh;
    fresh.getStateInformation (olderProject);

    MorvantisSynthAudioProcessor reopened;
    ASSERT_TRUE (reopened.restoreState (project.getData(), (int) project.getSize()));
    {
        EditorInHostWindow host (reopened);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return host.editor().getPresetBox().getText() == "Night Drive *"; }))
            << host.editor().getPresetBox().getText();
    }

    MorvantisSynthAudioProcessor earlier;
    earlier.setCurrentProgram (9);
    ASSERT_TRUE (earlier.restoreState (olderProject.getData(), (int) olderProject.getSize()));
    EditorInHostWindow host (earlier);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return host.editor().getPresetBox().getText() == PresetBank::name (9); }))
        << host.editor().getPresetBox().getText();
}

} // namespace morvantis::test
