/*
 * Builds the tuning popup menu, which shows the current tuning as a heading and offers to load a
 * Scala scale (.scl) or keyboard map (.kbm) through an asynchronous file chooser, or to go back to
 * standard tuning. The chosen file goes to the processor, and a failure is reported in a warning
 * box parented to the component given at construction. lastFolder remembers where the last file
 * came from. The shared alive flag lets a chooser callback that arrives after destruction return
 * without touching this object.
 */
#include "editor/TuningMenu.h"

namespace morvantis
{

TuningMenu::TuningMenu (MorvantisSynthAudioProcessor& owner, juce::Component& parentForDialogs)
    : processor (owner), parent (parentForDialogs), lastFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory))
{
}

TuningMenu::~TuningMenu()
{
    *alive = false;
}

juce::String TuningMenu::describeCurrent() const
{
    const auto tuning = processor.getTuning();
    return "Tuning: " + (tuning != nullptr ? tuning->describe() : juce::String ("standard (12-tone equal, A4 = 440 Hz)"));
}

juce::PopupMenu TuningMenu::menu()
{
    // A null tuning means standard, so the "Standard tuning" item is disabled and ticked while it
    // is already in effect.
    const auto standard = processor.getTuning() == nullptr;
    juce::PopupMenu menu;
    menu.addSectionHeader (describeCurrent());
    menu.addItem (juce::String (juce::CharPointer_UTF8 ("Load scale\xe2\x80\xa6")), [this] { chooseFile (true); });
    menu.addItem (juce::String (juce::CharPointer_UTF8 ("Load keyboard map\xe2\x80\xa6")), [this] { chooseFile (false); });
    menu.addSeparator();
    menu.addItem ("Standard tuning", ! standard, standard, [this] { processor.setTuning (std::nullopt); });
    return menu;
}

void TuningMenu::chooseFile (bool isScale)
{
    // JUCE's own dialog, the same on every desktop (and under test).
    chooser = std::make_unique<juce::FileChooser> (isScale ? "Load a Scala scale" : "Load a Scala keyboard map", lastFolder,
                                                   isScale ? "*.scl" : "*.kbm", false);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, isScale, guard = alive] (const juce::FileChooser& chosen)
                          {
                              if (! *guard)
                                  return;
                              const auto file = chosen.getResult();
                              // A cancelled chooser yields a default File, which is ignored.
                              if (file != juce::File())
                              {
                                  lastFolder = file.getParentDirectory();
                                  load (file, isScale);
                              }
                          });
}

bool TuningMenu::load (const juce::File& file, bool isScale)
{
    juce::String error;
    // The processor does the loading and fills error on failure.
    const auto loaded = isScale ? processor.loadScale (file, error) : processor.loadKeyboardMap (file, error);
    if (! loaded)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                isScale ? "The scale was not loaded" : "The keyboard map was not loaded",
                                                error + "\nThe tuning is as it was.", {}, &parent);
    return loaded;
}

} // namespace morvantis
