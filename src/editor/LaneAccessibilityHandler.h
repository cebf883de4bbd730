#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LaneCell;

/** What a screen reader learns of a lane cell: its title and value together ("Grid 2, step 5:
    pitch +7"), the value as a number it may set within the lane's range (one edit, as a key
    press), and the cell's tooltip as help. Showing the menu opens the list of values. */
class LaneAccessibilityHandler final : public juce::AccessibilityHandler
{
public:
    explicit LaneAccessibilityHandler (LaneCell& cell);

    juce::String getTitle() const override;
    juce::String getHelp() const override;

private:
    LaneCell& cell;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneAccessibilityHandler)
};
