/*
 * Fills a combo box with the factory programs (IDs 1 to 114) followed by the player's presets (IDs
 * from firstUserItemId), grouped under category headings, and loads whichever entry is picked or
 * stepped to into the processor. chosenItemId, chosenName and chosenFile remember the last entry
 * loaded from here. currentItemId and rescan use them to find that entry again after the folder is
 * reread. refresh then either selects that item or writes the sound's name, with the edited mark,
 * as free text. Save, rename, delete and import run through asynchronous dialogs held in the
 * dialog and chooser members, and each finishes by rescanning.
 */
#include "editor/PresetBrowser.h"

#include "presets/PresetBank.h"
#include "presets/PresetNames.h"

namespace morvantis
{
namespace
{
// The number of factory entries at the head of the list; the constructor checks it against
// PresetBank::size() in debug builds.
constexpr int factoryItems = 114;

juce::String categoryHeading (const juce::String& category)
{
    // An empty category still gets a visible heading.
    return category.isEmpty() ? juce::String ("Uncategorised") : category;
}
} // namespace

PresetBrowser::PresetBrowser (MorvantisSynthAudioProcessor& owner, PresetLibrary presets)
    : processor (owner), library (std::move (presets))
{
    jassert (PresetBank::size() == factoryItems);

    list.setTooltip ("Morvantis Synth preset bank");
    // Rereads the folder each time the popup opens, so files added or removed on disk since the
    // last look show up.
    list.onOpening = [this] { rescan(); };
    list.onChange = [this] { listChanged(); };
    addAndMakeVisible (list);

    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    previousButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    saveButton.setTooltip ("Save the sound as a preset of your own");
    saveButton.onClick = [this] { askToSave(); };
    manageButton.setTooltip ("Rename, delete or import presets; show their folder");
    manageButton.onClick = [this]
    {
        // The menu is rebuilt on every click, so Rename and Delete are enabled according to the
        // sound shown at that moment.
        createManageMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&manageButton));
    };
    for (auto* button : { static_cast<juce::Component*> (&previousButton), static_cast<juce::Component*> (&nextButton),
                          static_cast<juce::Component*> (&saveButton), static_cast<juce::Component*> (&manageButton) })
        addAndMakeVisible (button);

    rescan();
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::resized()
{
    auto area = getLocalBounds();
    const auto height = area.getHeight();
    // With a height of 24, previous takes 24, manage 28, a gap of 2, save 48 (at least 34),
    // another gap of 2, and next 24; the list gets the rest.
    previousButton.setBounds (area.removeFromLeft (height).reduced (2));
    manageButton.setBounds (area.removeFromRight (height + 4));
    area.removeFromRight (2);
    saveButton.setBounds (area.removeFromRight (juce::jmax (34, height * 2)));
    area.removeFromRight (2);
    nextButton.setBounds (area.removeFromRight (height).reduced (2));
    list.setBounds (area);
}

void PresetBrowser::rescan()
{
    userPresets = library.scan();
    // Cleared without notification so listChanged does not fire and load an entry while the list
    // is being rebuilt.
    list.clear (juce::dontSendNotification);
    for (int i = 0; i < factoryItems; ++i)
        list.addItem (PresetBank::name (i), i + 1);

    // A heading is added only where the category differs from the previous entry's, so a category
    // split across the order would get two headings; the sentinel makes even an empty first
    // category start one.
    juce::String category = "\n"; // no category is that
    for (size_t i = 0; i < userPresets.size(); ++i)
    {
        if (userPresets[i].category != category)
        {
            category = userPresets[i].category;
            list.addSectionHeading (categoryHeading (category));
        }
        // The ID encodes the index into userPresets: the third entry gets 1003. loadItem, step and
        // getShownUserPreset decode it the same way.
        list.addItem (userPresets[i].name, firstUserItemId + (int) i);
    }

    // The preset chosen before keeps its place in the list if its file is still there.
    if (chosenItemId >= firstUserItemId)
    {
        // The match is by file, so an entry whose file has vanished leaves 0 and no stale ID
        // points at a different preset. Factory IDs need no matching because that part of the list
        // never changes.
        chosenItemId = 0;
        for (size_t i = 0; i < userPresets.size(); ++i)
            if (userPresets[i].file == chosenFile)
                chosenItemId = firstUserItemId + (int) i;
    }
    // Blanking the text makes refresh's comparisons differ, so it writes the selection or the name
    // afresh.
    list.setText ({}, juce::dontSendNotification);
    refresh();
}

int PresetBrowser::currentItemId() const
{
    const auto sound = processor.getLoadedSound();
    if (sound.name.isEmpty())
        return processor.getCurrentProgram() + 1; // no name known: as before, the host's program
    // A chosen entry wins over a factory program of the same name. If the host has since switched
    // programs, the loaded name no longer equals chosenName and the host's program is checked
    // instead.
    if (chosenItemId != 0 && sound.name == chosenName)
        return chosenItemId;
    const auto program = processor.getCurrentProgram();
    if (sound.name == PresetBank::name (program))
        return program + 1; // a program the host chose
    // A sound whose name matches neither the chosen entry nor the host's program.
    return 0;
}

void PresetBrowser::refresh()
{
    const auto sound = processor.getLoadedSound();
    const auto itemId = currentItemId();

    // An unedited sound from a known entry is shown by selecting that entry. Comparing the text as
    // well catches the box still showing free text left over from an earlier call.
    if (sound.name.isEmpty() || (! sound.edited && itemId != 0))
    {
        if (list.getSelectedId() != itemId || list.getText() != list.getItemText (list.indexOfItemId (itemId)))
            list.setSelectedId (itemId, juce::dontSendNotification);
        return;
    }

    // An edited sound, or one from no known entry, is shown as text: "Pad" once edited becomes
    // "Pad *". Both branches write only when something differs, because the editor's timer calls
    // this many times a second.
    const auto text = sound.name + (sound.edited ? editedMark : "");
    if (list.getText() != text || list.getSelectedId() != 0)
        list.setText (text, juce::dontSendNotification);
}

void PresetBrowser::listChanged()
{
    // ID 0 means free text with no item behind it, so there is nothing to load.
    if (const auto id = list.getSelectedId(); id != 0)
        loadItem (id);
}

void PresetBrowser::loadItem (int itemId)
{
    if (itemId >= 1 && itemId <= factoryItems)
    {
        processor.setCurrentProgram (itemId - 1);
        chosenItemId = itemId;
        chosenName = PresetBank::name (itemId - 1);
    }
    else if (const auto index = (size_t) (itemId - firstUserItemId); itemId >= firstUserItemId && index < userPresets.size())
    {
        juce::String error;
        const auto preset = PresetFile::load (userPresets[index].file, error);
        if (! preset)
        {
            // Nothing has been loaded yet, so refresh puts the box back to the current sound.
            showMessage ("The preset could not be loaded", error + "\nThe sound is as it was.");
            refresh();
            return;
        }
        processor.loadPreset (*preset);
        processor.nameLoadedSound (userPresets[index].name, true); // the name as the list shows it
        chosenItemId = itemId;
        chosenName = userPresets[index].name;
        // Kept so a later rescan can find this entry again by its file.
        chosenFile = userPresets[index].file;
    }
    refresh();
}

void PresetBrowser::step (int direction)
{
    const auto total = factoryItems + (int) userPresets.size();
    auto itemId = currentItemId();
    if (itemId == 0)
        itemId = processor.getCurrentProgram() + 1;

    const auto position = itemId >= firstUserItemId ? factoryItems + (itemId - firstUserItemId) : itemId - 1;
    // The double modulo wraps negative positions: with 3 user presets the total is 117, and
    // stepping back from item 1 (position 0) gives (-1 % 117 + 117) % 117 = 116, the last user
    // preset, ID 1003.
    const auto next = ((position + direction) % total + total) % total;
    loadItem (next < factoryItems ? next + 1 : firstUserItemId + (next - factoryItems));
}

const PresetLibrary::Entry* PresetBrowser::getShownUserPreset() const
{
    const auto itemId = currentItemId();
    const auto index = (size_t) (itemId - firstUserItemId);
    return itemId >= firstUserItemId && index < userPresets.size() ? &userPresets[index] : nullptr;
}

PresetLibrary::Result PresetBrowser::saveCurrentSound (const juce::String& name, const juce::String& category, bool replaceExisting,
                                                       juce::String& error)
{
    // On "exists" or "failed" nothing in the browser changes and the caller decides what to do
    // next.
    const auto result = library.save (PresetFile::fromState (processor.getValueTreeState(), name, category), replaceExisting, error);
    if (result != PresetLibrary::Result::done)
        return result;

    processor.nameLoadedSound (name, true);
    chosenName = name;
    // rescan matches on this file, not on the name.
    chosenFile = library.fileFor (category, name, error);
    chosenItemId = firstUserItemId; // found in the list by the rescan
    rescan();
    return result;
}

PresetLibrary::Result PresetBrowser::renameShownPreset (const juce::String& newName, juce::String& error)
{
    const auto* shown = getShownUserPreset();
    if (shown == nullptr)
    {
        error = "The sound is not one of your presets.";
        return PresetLibrary::Result::failed;
    }
    // Worked out before the rename and the rescan, because shown points into userPresets, which
    // rescan replaces.
    const auto renamedFile = shown->file.getSiblingFile (newName + PresetFile::extension);
    const auto result = library.rename (*shown, newName, error);
    if (result == PresetLibrary::Result::done)
    {
        processor.nameLoadedSound (newName, false);
        chosenName = newName;
        chosenFile = renamedFile;
        chosenItemId = firstUserItemId; // found again by the rescan
        rescan();
    }
    return result;
}

bool PresetBrowser::deleteShownPreset (juce::String& error)
{
    const auto* shown = getShownUserPreset();
    if (shown == nullptr)
    {
        error = "The sound is not one of your presets.";
        return false;
    }
    if (! library.remove (*shown, error))
        return false;
    // Forgetting the entry stops rescan from matching anything. The sound stays loaded and is then
    // shown by name, or as a factory program whose name it shares.
    chosenItemId = 0;
    rescan();
    return true;
}

void PresetBrowser::showMessage (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, this);
}

void PresetBrowser::askToSave()
{
    const auto sound = processor.getLoadedSound();
    const auto* shown = getShownUserPreset();

    // Owned by the dialog member (enterModalState is told not to delete it), so it outlives this
    // call; a later dialog replaces it.
    dialog = std::make_unique<juce::AlertWindow> ("Save Preset", "Keep the sound as a preset of your own.", juce::MessageBoxIconType::NoIcon, this);
    // The current name is offered only when presetNames::check reports nothing against it;
    // otherwise the field starts empty.
    dialog->addTextEditor ("name", presetNames::check (sound.name, "name").isEmpty() ? sound.name : juce::String(), "Name:");
    dialog->addTextEditor ("category", shown != nullptr && shown->category.isNotEmpty() ? shown->category : juce::String ("User"), "Category:");
    auto categories = library.categories();
    categories.addIfNotAlreadyThere ("User");
    dialog->addComboBox ("categories", categories, "Categories in use:");
    if (auto* box = dialog->getComboBoxComponent ("categories"))
    {
        box->setText (dialog->getTextEditorContents ("category"), juce::dontSendNotification);
        // Picking a category in use copies it into the editable field, which is what gets saved.
        box->onChange = [this, box] { dialog->getTextEditor ("category")->setText (box->getText()); };
    }
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Button 1 is Save. The callback reads the fields when it runs, while the dialog is still
    // owned here.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int button)
    {
        if (button != 1 || dialog == nullptr)
            return;
        const auto name = dialog->getTextEditorContents ("name");
        const auto category = dialog->getTextEditorContents ("category");
        juce::String error;
        const auto result = saveCurrentSound (name, category, false, error);
        if (result == PresetLibrary::Result::failed)
        {
            showMessage ("The preset was not saved", error);
            return;
        }
        if (result == PresetLibrary::Result::exists)
        {
            // When the name is taken, the library's message explains the clash. The name and
            // category are captured by value because the dialog may be replaced before this second
            // box is answered.
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace the preset?",
                                                error + "\nReplace it with this sound?", "Replace", "Cancel", this,
                                                juce::ModalCallbackFunction::create ([this, name, category] (int replace)
            {
                juce::String why;
                if (replace == 1 && saveCurrentSound (name, category, true, why) != PresetLibrary::Result::done)
                    showMessage ("The preset was not saved", why);
            }));
        }
    }), false);
}

void PresetBrowser::askToRename()
{
    const auto* shown = getShownUserPreset();
    if (shown == nullptr)
        return;

    dialog = std::make_unique<juce::AlertWindow> ("Rename Preset", "A new name for \"" + shown->name + "\":", juce::MessageBoxIconType::NoIcon, this);
    dialog->addTextEditor ("name", shown->name, "Name:");
    dialog->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // Only the result code is checked; a failure shows the library's error text.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([this] (int button)
    {
        if (button != 1 || dialog == nullptr)
            return;
        juce::String error;
        if (renameShownPreset (dialog->getTextEditorContents ("name"), error) != PresetLibrary::Result::done)
            showMessage ("The preset was not renamed", error);
    }), false);
}

void PresetBrowser::askToDelete()
{
    // The confirmation's callback calls deleteShownPreset, which looks up the shown preset again,
    // so it acts on whatever is shown when the answer comes.
    const auto* shown = getShownUserPreset();
    if (shown == nullptr)
        return;

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Delete the preset?",
                                        "\"" + shown->name + "\" will be deleted from your presets. The sound stays loaded until you choose another.",
                                        "Delete", "Cancel", this,
                                        juce::ModalCallbackFunction::create ([this] (int button)
    {
        juce::String error;
        if (button == 1 && ! deleteShownPreset (error))
            showMessage ("The preset was not deleted", error);
    }));
}

void PresetBrowser::askToImport()
{
    // Held in a member so the chooser stays alive until its asynchronous callback runs.
    chooser = std::make_unique<juce::FileChooser> ("Import Presets", juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                   juce::String ("*") + PresetFile::extension);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [this] (const juce::FileChooser& chosen)
    {
        juce::StringArray problems;
        // A cancelled chooser gives no results. Each file is imported without replacing existing
        // ones, and the failures are gathered into one message.
        for (const auto& file : chosen.getResults())
        {
            juce::String error;
            if (library.import (file, false, error) != PresetLibrary::Result::done)
                problems.add (file.getFileName() + ": " + error);
        }
        // Rescans even when some files failed, so the ones that were imported appear in the list.
        rescan();
        if (! problems.isEmpty())
            showMessage ("Some presets were not imported", problems.joinIntoString ("\n"));
    });
}

juce::PopupMenu PresetBrowser::createManageMenu()
{
    const auto hasUserPreset = getShownUserPreset() != nullptr;
    juce::PopupMenu menu;
    menu.addItem ("Rename Preset...", hasUserPreset, false, [this] { askToRename(); });
    menu.addItem ("Delete Preset...", hasUserPreset, false, [this] { askToDelete(); });
    menu.addSeparator();
    menu.addItem ("Import Presets...", [this] { askToImport(); });
    menu.addItem ("Show Presets Folder", [this]
    {
        const auto folder = library.getFolder();
        // Created if missing, so there is always a folder for the system to open.
        if (! folder.isDirectory())
            folder.createDirectory();
        folder.startAsProcess();
    });
    return menu;
}

} // namespace morvantis
