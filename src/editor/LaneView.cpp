/*
 * Answers how a view's values are bounded, named, stepped and listed in menus, from a constant
 * table with one row per view and the range of its lane or host parameter. rangeOf() is the base
 * of most of it: steps and drags are limited to it, menu ids count from its minimum and typed text
 * is checked against it. valueText() gives the full wording that menus, parsing and screen readers
 * share, and cellText() shortens it for the cell. No state is kept between calls.
 */
#include "editor/LaneView.h"

#include "editor/ControlText.h"
#include "model/ParameterSchema.h"

#include <array>
#include <cmath>

namespace LaneView
{
namespace
{
using Larkspur::Lane::ranges;

// A drag crosses a view's whole range in about this many pixels of coarse steps; with Shift
// one unit takes finePixels, slow enough to land on a value.
constexpr float coarseDragPixels = 150.0f;
constexpr float finePixels = 6.0f;

/** How a view shows and steps its values. */
struct Traits
{
    const char* name;
    int lane; // Lane::Id, or -1 for the views of host parameters
    Bar bar;
    int coarseStep;       // semitones, notes and conditions are musical steps of their own
    int valuesPerSubMenu; // how many neighbouring values a long range's sub-menu holds
};

namespace Lanes = Larkspur::Lane;
// Indexed by the view's number, so the rows have to stay in the order of the Id enum; a row out of
// place would give a view another one's lane and steps.
const std::array<Traits, count> traits{{
    {"Gate", -1, Bar::none, 1, 16},
    {"Velocity", -1, Bar::fromBottom, 5, 16},
    {"Pitch", Lanes::pitch, Bar::bipolar, 1, 12},
    {"Ratchet", Lanes::ratchet, Bar::fromBottom, 1, 16},
    {"Chance", Lanes::chance, Bar::fromBottom, 5, 10},
    {"Condition", Lanes::condition, Bar::none, 1, 16},
    {"Nudge", Lanes::nudge, Bar::bipolar, 5, 10},
    {"CC", Lanes::cc, Bar::fromBottom, 5, 16},
}};

// An id outside the table is limited to the nearest row, so count would read as the CC row.
// Callers that must tell such ids apart check the bounds first.
const Traits& traitsOf (LaneView::Id view)
{
    return traits[(size_t)juce::jlimit (0, count - 1, (int)view)];
}

const juce::String multiplicationSign = juce::String::charToString ((juce::juce_wchar)0x00d7);
const juce::String atLeastSign = juce::String::charToString ((juce::juce_wchar)0x2265);

juce::String signedNumber (int value)
{
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}

// One less than the number of values: 0 to 100 spans 100 but holds 101 values.
int span (LaneView::Id view)
{
    const auto range = rangeOf (view);
    return range.maximum - range.minimum;
}

/** The condition's short form for a cell; "" for always. */
juce::String conditionCellText (int code)
{
    using namespace Larkspur::Condition;
    const auto decoded = decode (code);
    if (decoded.kind == cycle)
        return juce::String (decoded.a) + ":" + juce::String (decoded.b);
    if (decoded.kind == atLeastKeys)
        return atLeastSign + juce::String (decoded.keys);
    static const std::pair<Larkspur::Condition::Kind, const char*> shortNames[] = {
        {first, "1st"}, {notFirst, "!1st"}, {previous, "pre"}, {notPrevious, "!pre"},
        {fill, "fill"}, {notFill, "!fill"}, {newChord, "new"}};
    for (const auto& [kind, text] : shortNames)
        if (decoded.kind == kind)
            return text;
    // Reached for the kinds without a short form, such as always.
    return {};
}

// Ids start at 1 because a popup menu returns 0 when it is dismissed. With a minimum of -12, the
// value 7 gets the id 7 + 12 + 1 = 20.
void addItem (juce::PopupMenu& menu, LaneView::Id view, int value, int current)
{
    const auto range = rangeOf (view);
    menu.addItem (value - range.minimum + 1, valueText (view, value), true, value == current);
}

juce::PopupMenu conditionMenu (int current)
{
    using namespace Larkspur::Condition;
    // Decoded so that the sub-menus can be ticked too: the current condition can then be traced
    // from the top level down to its item.
    const auto shown = decode (current);
    juce::PopupMenu menu;
    addItem (menu, condition, 0, current);

    juce::PopupMenu cycles;
    // A cycle of b offers the positions 1 to b, which makes 2 items for the shortest and 8 for the
    // longest, 35 in all.
    for (int b = 2; b <= 8; ++b)
    {
        juce::PopupMenu ofB;
        for (int a = 1; a <= b; ++a)
            addItem (ofB, condition, cycleCode (a, b), current);
        cycles.addSubMenu ("of every " + juce::String (b) + " cycles", ofB, true, nullptr,
                           shown.kind == cycle && shown.b == b);
    }
    menu.addSubMenu ("Cycle A:B", cycles, true, nullptr, shown.kind == cycle);

    const auto pair = [&] (const juce::String& title, int on, int off)
    {
        juce::PopupMenu sub;
        addItem (sub, condition, on, current);
        addItem (sub, condition, off, current);
        menu.addSubMenu (title, sub, true, nullptr, current == on || current == off);
    };
    pair ("First cycle", firstCode, notFirstCode);
    pair ("Previous step", previousCode, notPreviousCode);
    pair ("Fill", fillCode, notFillCode);

    juce::PopupMenu keys;
    for (int code = firstKeysCode; code <= lastKeysCode; ++code)
        addItem (keys, condition, code, current);
    menu.addSubMenu ("Keys held", keys, true, nullptr, shown.kind == atLeastKeys);
    addItem (menu, condition, newChordCode, current);
    return menu;
}
} // namespace

juce::String name (Id view)
{
    return view >= 0 && view < count ? traitsOf (view).name : "";
}

std::optional<Larkspur::Lane::Id> laneOf (Id view)
{
    // The bounds come first, since traitsOf() would turn count into the CC row and report a lane
    // for it.
    if (view < 0 || view >= count || traitsOf (view).lane < 0)
        return std::nullopt;
    return (Larkspur::Lane::Id)traitsOf (view).lane;
}

ValueRange rangeOf (Id view)
{
    if (const auto lane = laneOf (view))
    {
        const auto& r = ranges[(size_t)*lane];
        return {r.minimum, r.maximum, r.defaultValue};
    }
    // Without a lane, any view but the velocity takes the range of the step state parameter.
    const auto& row =
        Larkspur::stemRow (view == velocity ? StemIndex::velGridButton : StemIndex::block);
    return {row.minimum, row.maximum, row.defaultValue};
}

Bar barOf (Id view)
{
    return traitsOf (view).bar;
}

juce::String cellText (Id view, int value)
{
    // A step that does nothing more than a plain step shows nothing, so that the steps that do
    // stand out; the chance of 0 says "grid", the row's chance it follows.
    if ((view == pitch || view == ratchet || view == nudge) && value == rangeOf (view).defaultValue)
        return {};
    if (view == condition)
        return conditionCellText (value);
    if (view == cc)
        return value < 0 ? juce::String() : juce::String (value);
    if (view == nudge)
        return signedNumber (value); // the sign says which way; the % would not fit
    if (view == chance && value == 100)
        return "100"; // "100%" does not fit a step at 100 %: the full bar says it
    return valueText (view, value);
}

juce::String valueText (Id view, int value)
{
    switch (view)
    {
    case gate:
        return ControlText::stepStateName (value);
    case pitch:
        return signedNumber (value);
    case ratchet:
        return multiplicationSign + juce::String (value);
    case chance:
        return value == 0 ? juce::String ("grid") : juce::String (value) + "%";
    case condition:
        return Larkspur::Condition::text (value);
    case nudge:
        return signedNumber (value) + "%";
    case cc:
        return value < 0 ? juce::String ("none") : juce::String (value);
    case velocity:
    case count:
    default:
        return juce::String (value);
    }
}

std::optional<int> valueOfText (Id view, const juce::String& text)
{
    const auto range = rangeOf (view);
    const auto trimmed = text.trim();
    // Whole texts are tried first, so words such as "grid" and forms such as "1:4" are understood,
    // in any case. The first value that matches wins.
    for (int v = range.minimum; v <= range.maximum; ++v)
        if (trimmed.equalsIgnoreCase (valueText (view, v)))
            return v;
    // What is left may be a plain number: "40%", "+7" and "x3" with a letter x become 40, 7 and 3.
    // A chance of "0" also ends up here, because its own text is "grid".
    const auto number = trimmed.trimCharactersAtEnd ("%").trimCharactersAtStart ("+x");
    if (number.isEmpty() || !number.containsOnly ("-0123456789"))
        return std::nullopt;
    const auto value = number.getIntValue();
    if (value < range.minimum || value > range.maximum)
        return std::nullopt;
    return value;
}

juce::String accessibleText (Id view, int grid, int step, int value)
{
    return ControlText::gridName (grid) + ", step " + juce::String (step + 1) + ": " +
           name (view).toLowerCase() + " " + valueText (view, value);
}

juce::String laneSummary (const Larkspur::StepLane& lanes)
{
    juce::StringArray parts;
    // Follows the order of the views, and skips those without a lane.
    for (int v = 0; v < count; ++v)
        if (const auto lane = laneOf ((Id)v))
            if (const auto value = lanes.get (*lane); value != rangeOf ((Id)v).defaultValue)
                parts.add (name ((Id)v).toLowerCase() + " " + valueText ((Id)v, value));
    return parts.joinIntoString (", ");
}

int coarseStep (Id view)
{
    return traitsOf (view).coarseStep;
}

float pixelsPerStep (Id view, bool fine)
{
    if (fine)
        return finePixels;
    // A range of 100 in steps of 5 makes 20 steps of 7.5 pixels. At least one step is assumed, as
    // a span shorter than a coarse step would otherwise divide by zero.
    const auto steps = juce::jmax (1, span (view) / coarseStep (view));
    return coarseDragPixels / (float)steps;
}

int draggedValue (Id view, int startValue, float dragPixels, bool fine)
{
    // Truncation makes both directions alike: at 7.5 pixels a step, 20 pixels up give 2 steps and
    // 20 down give -2, where rounding down would give -3. The count is taken from the start of the
    // drag, so no fractions are lost between mouse events.
    const auto steps = (int)std::trunc (dragPixels / pixelsPerStep (view, fine));
    return steppedValue (view, startValue, steps, fine);
}

int steppedValue (Id view, int value, int steps, bool fine)
{
    const auto range = rangeOf (view);
    const auto unit = fine ? 1 : coarseStep (view);
    // Steps are added to the value as it is, not to a multiple of the unit: 42 goes to 47 with a
    // unit of 5. Near the end the step is cut short, so 98 stops at a maximum of 100.
    return juce::jlimit (range.minimum, range.maximum, value + steps * unit);
}

juce::PopupMenu valueMenu (Id view, int current)
{
    if (view == condition)
        return conditionMenu (current);

    const auto range = rangeOf (view);
    juce::PopupMenu menu;
    const auto perMenu = traitsOf (view).valuesPerSubMenu;
    // With 12 values per sub-menu, up to 24 values are still listed flat.
    if (span (view) < 2 * perMenu)
    {
        for (int v = range.minimum; v <= range.maximum; ++v)
            addItem (menu, view, v, current);
        return menu;
    }

    // Long ranges: the default first, then sub-menus of neighbouring values, the default
    // (0, "grid", "none") never buried in one.
    addItem (menu, view, range.defaultValue, current);
    menu.addSeparator();
    auto from = range.minimum;
    while (from <= range.maximum)
    {
        if (from == range.defaultValue)
        {
            ++from;
            continue;
        }
        auto to = juce::jmin (range.maximum, from + perMenu - 1);
        // A block that would contain the default stops just before it. With 16 per block, a start
        // of 1 and a default of 8, it holds 1 to 7, the default is skipped, and the next block
        // starts at 9.
        if (range.defaultValue > from && range.defaultValue <= to)
            to = range.defaultValue - 1;
        juce::PopupMenu sub;
        for (int v = from; v <= to; ++v)
            addItem (sub, view, v, current);
        menu.addSubMenu (valueText (view, from) + " to " + valueText (view, to), sub, true, nullptr,
                         current >= from && current <= to);
        from = to + 1;
    }
    return menu;
}

// The inverse of the numbering in addItem(): id 1 is the minimum, so a positive id needs checking
// against the maximum alone.
std::optional<int> valueOfMenuItem (Id view, int itemId)
{
    const auto range = rangeOf (view);
    const auto value = range.minimum + itemId - 1;
    if (itemId <= 0 || value > range.maximum)
        return std::nullopt;
    return value;
}
} // namespace LaneView
