#pragma once

#include "core/PluginProcessor.h"
#include "presets/PresetLibrary.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvantis
{

/** The strip under the core: the 114 factory programs and the player's presets in one list.

        [<] [ name of the sound, * once edited  v ] [>] [Save] [...]

    The list holds the factory programs, numbered and in order (item IDs 1 ... 114, the host's
    program indices + 1), then the player's presets by category and name (item IDs from
    firstUserItemId). The folder is read again each time the list opens. The arrows step through
    the whole list; Save asks for a name and a category; "..." renames, deletes, imports presets
    and shows their folder. Message thread only.
*/
class PresetBrowser : public juce::Component
{
public:
    PresetBrowser (MorvantisSynthAudioProcessor& processor, PresetLibrary library = PresetLibrary());
    ~PresetBrowser() override;

    static constexpr int firstUserItemId = 1001;
    static constexpr const char* editedMark = " *";

    /** Shows what the processor has loaded now (the editor's timer calls it). */
    void refresh();

    /** Reads the presets folder again and rebuilds the list. */
    void rescan();

    /** Loads the next (or, for -1, the previous) entry of the whole list, wrapping around. */
    void step (int direction);

    /** Saves the sound as a user preset and makes it the loaded one. */
    PresetLibrary::Result saveCurrentSound (const juce::String& name, const juce::String& category, bool replaceExisting,
                                            juce::String& error);

    /** The user preset shown, if the sound comes from one. */
    const PresetLibrary::Entry* getShownUserPreset() const;

    PresetLibrary::Result renameShownPreset (const juce::String& newName, juce::String& error);
    bool deleteShownPreset (juce::String& error);

    /** The dialogs and menus behind the buttons (asynchronous; the buttons call these). */
    void askToSave();
    void askToRename();
    void askToDelete();
    void askToImport();
    juce::PopupMenu createManageMenu();

    const std::vector<PresetLibrary::Entry>& getUserPresets() const noexcept { return userPresets; }
    const PresetLibrary& getLibrary() const noexcept { return library; }

    void resized() override;

    /** The list; it opens when its name is clicked, and reads the folder again first. */
    class PresetList : public juce::ComboBox
    {
    public:
        std::function<void()> onOpening;
        void showPopup() override
        {
            if (onOpening != nullptr)
                onOpening();
            juce::ComboBox::showPopup();
        }
    };

    PresetList list;
    juce::ArrowButton previousButton { "Previous", 0.5f, juce::Colour (0xff54e5ff) };
    juce::ArrowButton nextButton { "Next", 0.0f, juce::Colour (0xff54e5ff) };
    juce::TextButton saveButton { "Save" }, manageButton { "..." };

private:
    void listChanged();
    void loadItem (int itemId);

    /** The item the shown sound came from (0 when none is known). */
    int currentItemId() const;

    void showMessage (const juce::String& title, const juce::String& message);

    MorvantisSynthAudioProcessor& processor;
    const PresetLibrary library;
    std::vector<PresetLibrary::Entry> userPresets;
    int chosenItemId = 0; // the last item loaded from this list, while it is what is loaded
    juce::String chosenName;
    juce::File chosenFile; // for a user preset
    std::unique_ptr<juce::AlertWindow> dialog;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace morvantis
