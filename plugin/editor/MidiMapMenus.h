#pragma once

#include "core/MidiLearn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvantis
{

/** The editor's MIDI learn menus and dialogs: a control's own menu (learn, cancel, forget,
    range) and the header's list of every mapping. Message thread only.

    The menus are built with their actions inside, so they run the same shown as a pop-up or
    invoked directly; messages and the range dialog open over `parent`, asynchronously.
*/
class MidiMapMenus
{
public:
    MidiMapMenus (MidiLearn& learn, juce::Component& parent);
    ~MidiMapMenus();

    /** "Learn MIDI controller" (or "Cancel learning"), and once mapped "Forget MIDI controller"
        and "Set range…". */
    juce::PopupMenu controlMenu (const juce::String& parameterId);

    /** Every mapping (each with its channel, range and removal), "Clear all", "Save as default
        for new instances" and "Load default". */
    juce::PopupMenu listMenu();

    /** The range a controller spans, typed in the parameter's own units. */
    void askForRange (const juce::String& parameterId);

    /** Says what a binding moved, if anything did (the editor calls this on its timer). */
    void showNews();

    /** "CC 74, channel 1, 200 Hz to 8000 Hz"; empty for a parameter without a mapping. */
    static juce::String describe (const MidiLearn& learn, const juce::String& parameterId);

private:
    void showMessage (const juce::String& title, const juce::String& text, bool warning);

    MidiLearn& learn;
    juce::Component& parent;
    std::unique_ptr<juce::AlertWindow> dialog;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace morvantis
