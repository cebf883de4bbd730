#include "editor/HoverTooltipWindow.h"

juce::String HoverTooltipWindow::getTipFor (juce::Component& component)
{
    // As the framework's, less its foreground test: no tip while a button is held (a drag) or
    // while a dialog blocks the control.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() ||
        component.isCurrentlyBlockedByAnotherModalComponent())
        return {};
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        return client->getTooltip();
    return {};
}
