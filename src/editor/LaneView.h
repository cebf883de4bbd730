#pragma once

#include "model/StepLanes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** What the step cells of every row show and edit: the steps' states (the three-state
    buttons), their velocities (a host parameter per step) or one of the steps' lanes. Every
    text a cell draws, a screen reader reads or a menu offers for a value is made here, so that
    they stay alike. */
namespace LaneView
{
enum Id
{
    gate,
    velocity,
    pitch,
    ratchet,
    chance,
    condition,
    nudge,
    cc,
    count
};

/** How a cell draws its value as a bar. */
enum class Bar
{
    none,       // the text alone (a condition)
    fromBottom, // the value's share of the range, from the bottom up
    bipolar     // up or down from the middle, for values either side of 0
};

/** "Gate", "Velocity", "Pitch", "Ratchet", "Chance", "Condition", "Nudge", "CC". */
juce::String name (Id view);
/** The lane a view edits; none for the gate and the velocity (host parameters). */
std::optional<Larkspur::Lane::Id> laneOf (Id view);

struct ValueRange
{
    int minimum, maximum, defaultValue;
};
/** The range of the values the view edits (the gate's is the step states'). */
ValueRange rangeOf (Id view);
Bar barOf (Id view);

/** What a cell draws for a value: "+7", "x3" (with the multiplication sign), "40%", "grid"
    for a chance of 0 (the grid's own), "1:4", "new" ..., nothing where the step does no more
    than a plain one (pitch and nudge 0, a single note, always, no CC). Short enough for a cell
    at 100 % (so a chance of 100 reads "100"). */
juce::String cellText (Id view, int value);
/** The value as a reader or a menu says it: "+7", "x3", "grid", "40%", "1:4", "new chord",
    "none" for no CC. */
juce::String valueText (Id view, int value);
/** The value a text names, as valueText() writes it or as a plain number; none for other
    texts or a number out of range. */
std::optional<int> valueOfText (Id view, const juce::String& text);
/** What a screen reader reads for a cell: "Grid 2, step 5: pitch +7" (grid and step counted
    from 1). */
juce::String accessibleText (Id view, int grid, int step, int value);

/** What a step's lanes say besides its state, for a reader in the Gate view (where the marks
    show it): "pitch +7, cc 64", empty when every lane is at its default. */
juce::String laneSummary (const Larkspur::StepLane& lanes);

/** How far a drag or a wheel notch moves a value: coarse steps by default (a drag crosses the
    range in about 150 pixels), one unit with Shift. */
int coarseStep (Id view);
/** Pixels of vertical drag per step: coarse without Shift, fine (one unit) with it. */
float pixelsPerStep (Id view, bool fine);

/** The value after a drag of dragPixels upwards (negative: down) from startValue, limited to
    the range. */
int draggedValue (Id view, int startValue, float dragPixels, bool fine);
/** The value after `steps` notches or key presses (negative: down), limited to the range. */
int steppedValue (Id view, int value, int steps, bool fine);

/** A menu of every value of the view, the current one ticked; an item's id is the value
    minus the range's minimum plus 1 (see valueOfMenuItem). Conditions come grouped: always,
    the A:B cycles by B, then the first/previous/fill/key-count/new-chord kinds. */
juce::PopupMenu valueMenu (Id view, int current);
/** The value a chosen item id stands for; none for 0 (dismissed) or an id out of range. */
std::optional<int> valueOfMenuItem (Id view, int itemId);
} // namespace LaneView
