/*
 * Replaces the stock popup of the combo box with one built from a ticked copy of its menu, whose
 * asynchronous result goes to pick(), which updates the box silently and then calls onPick.
 */
#include "editor/PresetBox.h"

void PresetBox::showPopup()
{
    auto menu = *getRootMenu();
    const auto shownId = getSelectedId();
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        if (auto& item = items.getItem(); item.itemID != 0)
            item.isTicked = item.itemID == shownId;
    if (menu.getNumItems() == 0)
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);

    menu.setLookAndFeel (&getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withItemThatMustBeVisible (shownId)
                            .withInitiallySelectedItem (shownId)
                            .withMinimumWidth (getWidth())
                            .withMaximumNumColumns (1)
                            .withStandardItemHeight (juce::jmax (16, getHeight() - 8)),
                        [box = juce::Component::SafePointer<PresetBox> (this)] (int result)
                        {
                            if (box == nullptr)
                                return;
                            // Runs for a dismissed menu too (result 0): the box would otherwise go
                            // on believing its popup is open.
                            box->hidePopup();
                            if (result != 0 && box->getNumItems() > 0)
                                box->pick (result);
                        });
}

void PresetBox::pick (int id)
{
    // Silent, since a changed id would otherwise reach onChange as well as onPick.
    setSelectedId (id, juce::dontSendNotification);
    if (onPick != nullptr)
        onPick (id);
}
