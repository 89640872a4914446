// The tuning menu in the editor, in a real window on the private X server: a scale and a
// keyboard map loaded through the menu and its file dialog, a bad file reported, and the
// return to standard tuning.

#include "DialogHelpers.h"
#include "EditorInHostWindow.h"
#include "TestHelpers.h"

namespace morvantis::test
{
namespace
{
/** The first component of type T inside `parent` (at any depth) that passes the check. */
template <typename T>
T* findInside (juce::Component& parent, const std::function<bool (T&)>& check = [] (T&) { return true; })
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child); found != nullptr && check (*found))
            return found;
        if (auto* inside = findInside<T> (*child, check))
            return inside;
    }
    return nullptr;
}

/** Chooses a file in the open file dialog (JUCE's own), as a player would, and opens it. */
bool chooseInFileDialog (const juce::File& file)
{
    juce::FileChooserDialogBox* dialog = nullptr;
    pumpMessagesUntil ([&]
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::TopLevelWindow::getTopLevelWindow (i)); box != nullptr && box->isShowing())
                dialog = box;
        return dialog != nullptr;
    }, 10000);
    auto* browser = dialog != nullptr ? findInside<juce::FileBrowserComponent> (*dialog) : nullptr;
    auto* open = dialog != nullptr ? findInside<juce::TextButton> (*dialog, [] (juce::TextButton& b) { return b.getButtonText() == "Open"; }) : nullptr;
    if (browser == nullptr || open == nullptr)
        return false;

    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());
    juce::Component::SafePointer<juce::Component> alive (dialog);
    open->triggerClick();
    return pumpMessagesUntil ([&] { return alive == nullptr || ! alive->isShowing(); }, 10000);
}
} // namespace

TEST (TuningEditor, LoadsAScaleAndAMapThroughTheMenuAndGoesBackToStandard)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    juce::String nineteen ("! 19-tone\n19-tone equal temperament\n19\n");
    for (int step = 1; step < 19; ++step)
        nineteen << juce::String (1200.0 * step / 19.0, 6) << "\n";
    nineteen << "2/1\n";
    ASSERT_TRUE (folder.getChildFile ("nineteen.scl").replaceWithText (nineteen));
    ASSERT_TRUE (folder.getChildFile ("a432.kbm").replaceWithText ("0\n0\n127\n60\n69\n432\n0\n"));
    ASSERT_TRUE (folder.getChildFile ("broken.scl").replaceWithText ("broken\n3\n9/8\n"));

    MorvantisSynthAudioProcessor processor;
    EditorInHostWindow host (processor);
    auto& editor = host.editor();
    auto& menus = editor.getTuningMenu();
    EXPECT_EQ (editor.getTuningButton().getTooltip(), juce::String ("Tuning: standard (12-tone equal, A4 = 440 Hz)"));
    EXPECT_FALSE (findMenuItem (menus.menu(), "Standard tuning")->isEnabled);

    // The header's button opens the menu.
    editor.getTuningButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil (aMenuIsOpen, 5000));
    juce::PopupMenu::dismissAllActiveMenus();

    ASSERT_TRUE (chooseMenuItem (menus.menu(), juce::String (juce::CharPointer_UTF8 ("Load scale\xe2\x80\xa6"))));
    ASSERT_TRUE (chooseInFileDialog (folder.getChildFile ("nineteen.scl")));
    ASSERT_NE (processor.getTuning(), nullptr);
    EXPECT_EQ (processor.getTuning()->scaleName, juce::String ("nineteen.scl"));
    editor.refreshFromProcessor();
    EXPECT_EQ (editor.getTuningButton().getTooltip(), juce::String ("Tuning: 19-tone equal temperament (nineteen.scl)"));
    EXPECT_NE (findMenuItem (menus.menu(), "Tuning: 19-tone equal temperament (nineteen.scl)"), nullptr) << "the menu names it too";

    ASSERT_TRUE (chooseMenuItem (menus.menu(), juce::String (juce::CharPointer_UTF8 ("Load keyboard map\xe2\x80\xa6"))));
    ASSERT_TRUE (chooseInFileDialog (folder.getChildFile ("a432.kbm")));
    editor.refreshFromProcessor();
    EXPECT_EQ (editor.getTuningButton().getTooltip(), juce::String ("Tuning: 19-tone equal temperament (nineteen.scl, a432.kbm)"));
    EXPECT_NEAR (processor.getTuning()->table.hz[69], 432.0, 1.0e-9);

    // A broken scale: said so, and the tuning stays.
    const auto before = processor.getTuning();
    EXPECT_FALSE (menus.load (folder.getChildFile ("broken.scl"), true));
    EXPECT_TRUE (press (waitForDialog ("The scale was not loaded"), "OK"));
    EXPECT_EQ (processor.getTuning(), before);

    ASSERT_TRUE (chooseMenuItem (menus.menu(), "Standard tuning"));
    editor.refreshFromProcessor();
    EXPECT_EQ (processor.getTuning(), nullptr);
    EXPECT_EQ (editor.getTuningButton().getTooltip(), juce::String ("Tuning: standard (12-tone equal, A4 = 440 Hz)"));
    folder.deleteRecursively();
}

} // namespace morvantis::test
