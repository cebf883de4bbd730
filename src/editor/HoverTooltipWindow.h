#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's tooltips, shown while the pointer rests on a control. The framework's window
    shows them only while this process is in the foreground, which on Linux means that one of
    its windows has the keyboard focus: never so for an editor in a host's window that leaves
    the keyboard to the host, so the tips would appear only after a click. */
class HoverTooltipWindow : public juce::TooltipWindow
{
public:
    HoverTooltipWindow() = default;

    juce::String getTipFor (juce::Component& component) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltipWindow)
};
