#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the editor tells a musician about its controls: the title a screen reader announces
    (with the value its handler reads), and the tooltip naming what a control does and its
    range, which screen readers offer as help as well. Kept in one place so that the names stay
    alike across rows and panels. */
namespace ControlText
{
/** Sets the control's accessible title and description and, where it shows tooltips, its
    tooltip. */
void describe (juce::Component& control, const juce::String& title, const juce::String& tooltip);

/** "Grid 2" for grid index 1: grids are numbered 1 to 5 wherever a musician reads them. */
juce::String gridName (int grid);

/** "off", "on" or "chance" for a step's state 0, 1 or 2. */
juce::String stepStateName (int state);

/** "-75 to 75": the whole numbers from minimum to maximum, as a tooltip gives a range. */
juce::String range (int minimum, int maximum);

/** The range of a stem's parameters (StemIndex), as the schema has it. */
juce::String rangeOf (int stem);

/** "-2 to +2": a stem's range with the sign written on both ends, for values that move
    something up or down. */
juce::String signedRangeOf (int stem);

/** The units the Speed and Duration boxes offer, for their tooltips. */
juce::String unitRange();

/** The Chan box's tooltip: why it may be disabled, and what it sets then all the same. */
juce::String channelBoxTooltip (int grid);

/** The Chan box's tooltip while keys arrive on the grid's channel, which it ignores. */
juce::String channelInputTooltip (int grid, int channel);
} // namespace ControlText
