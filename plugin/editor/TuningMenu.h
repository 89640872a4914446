#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvantis
{

/** The header's tuning menu: "Load scale…", "Load keyboard map…" and "Standard tuning",
    under a line naming the tuning in use. Message thread only; the file dialogs and messages
    open over `parent`, asynchronously.
*/
class TuningMenu
{
public:
    TuningMenu (MorvantisSynthAudioProcessor& processor, juce::Component& parent);
    ~TuningMenu();

    juce::PopupMenu menu();

    /** What the header's tooltip says: "Tuning: ..." */
    juce::String describeCurrent() const;

    /** Loads a scale (.scl) or keyboard map (.kbm) file, as the file dialog does once a file is
        chosen; a file that cannot be used is reported, and the tuning stays as it was. */
    bool load (const juce::File& file, bool isScale);

private:
    void chooseFile (bool isScale);

    MorvantisSynthAudioProcessor& processor;
    juce::Component& parent;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::File lastFolder;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace morvantis
