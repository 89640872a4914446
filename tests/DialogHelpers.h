#pragma once

#include "TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvantis::test
{

/** An asynchronous dialog of the given title, once it is up (waiting up to 10 s). */
inline juce::AlertWindow* waitForDialog (const juce::String& title)
{
    juce::AlertWindow* found = nullptr;
    pumpMessagesUntil ([&]
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (alert->getName() == title && alert->isCurrentlyModal())
                    found = alert;
        return found != nullptr;
    }, 10000);
    return found;
}

/** Clicks the dialog's button with this text, and waits for the dialog to go. */
inline bool press (juce::AlertWindow* dialog, const juce::String& buttonText)
{
    if (dialog == nullptr)
        return false;
    juce::Component::SafePointer<juce::AlertWindow> alive (dialog);
    for (auto* child : dialog->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            return pumpMessagesUntil ([&] { return alive == nullptr || ! alive->isCurrentlyModal(); }, 10000);
        }
    ADD_FAILURE() << "no button " << buttonText;
    return false;
}

/** Whether a pop-up menu is up (JUCE's menu windows are desktop components called "menu"). */
inline bool aMenuIsOpen()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i); component->getName() == "menu" && component->isVisible())
            return true;
    return false;
}

/** The menu's item with this text (submenus searched too), or nullptr. */
inline const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator item (menu, true); item.next();)
        if (item.getItem().text == text)
            return &item.getItem();
    return nullptr;
}

/** Runs the action of the menu's item with this text, as choosing it would. */
inline bool chooseMenuItem (const juce::PopupMenu& menu, const juce::String& text)
{
    const auto* item = findMenuItem (menu, text);
    if (item == nullptr || ! item->isEnabled || item->action == nullptr)
    {
        ADD_FAILURE() << "no item to choose called " << text;
        return false;
    }
    item->action();
    return true;
}

} // namespace morvantis::test
