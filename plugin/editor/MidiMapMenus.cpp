/*
 * Builds the MIDI-learn popup menus and the range dialog over a MidiLearn object: a menu for one
 * control, a list of every mapping with its channel, range and removal, and defaults to save or
 * load. Each menu item calls back into MidiLearn; results are shown as asynchronous alert boxes
 * over the parent component. The alive flag, cleared in the destructor and captured into the
 * dialog's callback, lets that callback see that this object is gone.
 */
#include "editor/MidiMapMenus.h"

namespace morvantis
{
namespace
{
// The parameter's text at a normalised value with its label appended directly, with no space
// added.
juce::String textOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    return parameter.getText (normalised, 0) + parameter.getLabel();
}

// Channel 0 means any channel; 1 to 16 are named by number.
juce::String channelText (int channel)
{
    return channel == 0 ? juce::String ("any channel") : "channel " + juce::String (channel);
}
} // namespace

MidiMapMenus::MidiMapMenus (MidiLearn& learnToUse, juce::Component& parentForDialogs)
    : learn (learnToUse), parent (parentForDialogs)
{
}

MidiMapMenus::~MidiMapMenus()
{
    *alive = false;
}

// Empty when the parameter is unknown or unmapped; controlMenu treats empty as unmapped. Example:
// CC 74 on channel 0 over 0 to 1 reads "CC 74, any channel, full range".
juce::String MidiMapMenus::describe (const MidiLearn& learn, const juce::String& parameterId)
{
    const auto map = learn.getMap();
    const auto* mapping = map.find (parameterId);
    const auto* parameter = learn.getParameter (parameterId);
    if (mapping == nullptr || parameter == nullptr)
        return {};

    // Only exactly 0 and 1 count as the full range; anything else is shown as the parameter's own
    // texts.
    const auto range = mapping->min == 0.0f && mapping->max == 1.0f
                           ? juce::String ("full range")
                           : textOf (*parameter, mapping->min) + " to " + textOf (*parameter, mapping->max);
    return "CC " + juce::String (mapping->cc) + ", " + channelText (mapping->channel) + ", " + range;
}

juce::PopupMenu MidiMapMenus::controlMenu (const juce::String& parameterId)
{
    juce::PopupMenu menu;
    if (learn.getParameter (parameterId) == nullptr)
        return menu;

    // One item toggles between learning and cancelling, depending on whether this parameter is the
    // one being learned.
    if (learn.getLearningParameter() == parameterId)
        menu.addItem ("Cancel learning", [this] { learn.cancelLearning(); });
    else
        menu.addItem ("Learn MIDI controller", [this, parameterId] { learn.startLearning (parameterId); });

    const auto description = describe (learn, parameterId);
    // Forgetting and setting a range are offered only for a mapped control.
    if (description.isNotEmpty())
    {
        menu.addItem ("Forget MIDI controller",
                      [this, parameterId] { learn.forget (parameterId); });
        menu.addItem (juce::String (juce::CharPointer_UTF8 ("Set range\xe2\x80\xa6")), [this, parameterId] { askForRange (parameterId); });
    }
    return menu;
}

juce::PopupMenu MidiMapMenus::listMenu()
{
    juce::PopupMenu menu;
    const auto map = learn.getMap();

    // A disabled line explaining how to map one.
    if (map.mappings.empty())
        menu.addItem ("No MIDI controllers mapped: right-click a control to learn one", false, false, nullptr);

    for (const auto& mapping : map.mappings)
    {
        // Copied so each item's callback holds its own ID.
        const auto id = mapping.parameterId;
        juce::PopupMenu channels;
        // Seventeen entries: Any for 0 and channels 1 to 16, ticked at the mapping's channel.
        for (int channel = 0; channel <= 16; ++channel)
            channels.addItem (channel == 0 ? juce::String ("Any") : juce::String (channel), true, mapping.channel == channel,
                              [this, id, channel] { learn.setChannel (id, channel); });

        juce::PopupMenu item;
        item.addSubMenu ("Channel", channels);
        item.addItem (juce::String (juce::CharPointer_UTF8 ("Set range\xe2\x80\xa6")), [this, id] { askForRange (id); });
        item.addItem ("Remove", [this, id] { learn.forget (id); });
        menu.addSubMenu (learn.nameOf (id) + ": " + describe (learn, id), item);
    }

    menu.addSeparator();
    // Enabled only while something is mapped.
    menu.addItem ("Clear all", ! map.mappings.empty(), false, [this] { learn.clear(); });
    menu.addItem ("Save as default for new instances", [this]
    {
        juce::String error;
        if (learn.saveAsDefault (error))
            showMessage ("MIDI map saved", "New instances will start with these mappings.", false);
        else
            showMessage ("The MIDI map was not saved", error, true);
    });
    // Enabled only if the default file exists when the menu is built.
    menu.addItem ("Load default", MidiMap::defaultFile().existsAsFile(), false, [this]
    {
        juce::String error;
        if (! learn.loadDefault (error))
            showMessage ("The default MIDI map was not loaded", error + "\nThe mappings are as they were.", true);
    });
    return menu;
}

// One dialog at a time: a new one replaces the previous one held in dialog. The fields start at
// the current range's texts.
void MidiMapMenus::askForRange (const juce::String& parameterId)
{
    const auto map = learn.getMap();
    const auto* mapping = map.find (parameterId);
    auto* parameter = learn.getParameter (parameterId);
    if (mapping == nullptr || parameter == nullptr)
        return;

    dialog = std::make_unique<juce::AlertWindow> ("MIDI Controller Range",
                                                  "Where the controller's lowest and highest positions take " + learn.nameOf (parameterId) + ":",
                                                  juce::MessageBoxIconType::NoIcon, &parent);
    dialog->addTextEditor ("from", textOf (*parameter, mapping->min), "From:");
    dialog->addTextEditor ("to", textOf (*parameter, mapping->max), "To:");
    dialog->addButton ("Set", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Full Range", 2);
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Runs modally without blocking; the dialog is kept by the unique pointer, not deleted on
    // dismissal. Button 2 restores 0 to 1, button 1 needs both fields filled and turns their texts
    // into normalised values, and 0 (Cancel) changes nothing.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([this, parameterId, guard = alive] (int button)
    {
        if (! *guard || dialog == nullptr)
            return;
        const auto from = dialog->getTextEditorContents ("from").trim(), to = dialog->getTextEditorContents ("to").trim();
        if (button == 2)
            learn.setRange (parameterId, 0.0f, 1.0f);
        else if (button == 1 && from.isNotEmpty() && to.isNotEmpty())
            if (auto* target = learn.getParameter (parameterId))
                learn.setRange (parameterId, target->getValueForText (from), target->getValueForText (to)); // a reversed range turns the knob round
    }), false);
}

void MidiMapMenus::showNews()
{
    // Shows the message MidiLearn has waiting, if any.
    const auto news = learn.takeMessage();
    if (news.isNotEmpty())
        showMessage ("MIDI controller moved", news, false);
}

// Asynchronous, so it returns at once.
void MidiMapMenus::showMessage (const juce::String& title, const juce::String& text, bool warning)
{
    juce::AlertWindow::showMessageBoxAsync (warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                                            title, text, {}, &parent);
}

} // namespace morvantis
