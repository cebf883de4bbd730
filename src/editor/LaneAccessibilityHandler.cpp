/*
 * Presents a lane cell to screen readers as a slider. Reads go straight to the cell and LaneView,
 * so no copy of the value is held here, and both ways of setting a value end in the cell's
 * setValueAsOneEdit.
 */
#include "editor/LaneAccessibilityHandler.h"

#include "editor/LaneCell.h"

namespace
{
class LaneValue final : public juce::AccessibilityValueInterface
{
public:
    explicit LaneValue (LaneCell& c)
        : cell (c)
    {
    }

    bool isReadOnly() const override { return false; }
    double getCurrentValue() const override { return cell.getValue(); }
    juce::String getCurrentValueAsString() const override
    {
        return LaneView::valueText (cell.getView(), cell.getValue());
    }
    void setValue (double newValue) override
    {
        // Lane values are whole numbers: 6.6 becomes 7, which the cell then limits to its view's
        // range.
        cell.setValueAsOneEdit (juce::roundToInt (newValue));
    }
    // The texts the reader reads back are accepted too ("1:4", "grid", "none").
    void setValueAsString (const juce::String& text) override
    {
        // Text that gives no value in the current view leaves the cell unchanged.
        if (const auto value = LaneView::valueOfText (cell.getView(), text))
            cell.setValueAsOneEdit (*value);
    }
    AccessibleValueRange getRange() const override
    {
        const auto range = LaneView::rangeOf (cell.getView());
        return {{(double)range.minimum, (double)range.maximum}, 1.0};
    }

private:
    LaneCell& cell;
};
} // namespace

LaneAccessibilityHandler::LaneAccessibilityHandler (LaneCell& c)
    : juce::AccessibilityHandler (
          c, juce::AccessibilityRole::slider,
          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::showMenu,
                                                  [&c] { c.showValueMenu(); }),
          {std::make_unique<LaneValue> (c)})
    , cell (c)
{
}

juce::String LaneAccessibilityHandler::getTitle() const
{
    // Built from the cell's current view and value at each request.
    return cell.getAccessibleText();
}

juce::String LaneAccessibilityHandler::getHelp() const
{
    return cell.getTooltip();
}
