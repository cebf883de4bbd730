#include "editor/LaneCell.h"

#include "editor/ControlText.h"
#include "editor/EditorLookAndFeel.h"
#include "editor/EditorTheme.h"
#include "editor/FontCompat.h"
#include "editor/LaneAccessibilityHandler.h"
#include "model/ExactlyEqual.h"

namespace
{
// The cell's text: small enough that "+24" or "100%" fits a step at 100 % once squeezed a
// little, never squeezed so far that it stops being readable.
constexpr float textHeight = 10.0f;
constexpr float minimumTextScale = 0.45f;

bool isMenuKey (int keyCode)
{
#if JUCE_LINUX || JUCE_BSD
    // The framework has no name for it: on X11 a function key's code is its keysym's low byte
    // with the flag the named ones carry (F1 is XK_F1's), and the menu key is XK_Menu, 0xff67.
    return keyCode == ((juce::KeyPress::F1Key & ~0xff) | 0x67);
#else
    juce::ignoreUnused (keyCode);
    return false;
#endif
}
} // namespace

LaneCell::LaneCell (int grid, int step)
    : gridIndex (grid)
    , stepIndex (step)
{
    setWantsKeyboardFocus (true);
    // A click leaves the keyboard focus where it was, as on the step buttons.
    setMouseClickGrabsKeyboardFocus (false);
    describe();
}

LaneCell::~LaneCell()
{
    endDrag();
}

void LaneCell::show (LaneView::Id newView, int newValue)
{
    if (newView == view && newValue == value)
        return;
    const auto viewChanged = newView != view;
    if (viewChanged)
        endDrag(); // a drag edits the view it began in
    view = newView;
    value = newValue;
    if (viewChanged)
        describe();
    repaint();
    if (auto* handler = getAccessibilityHandler())
    {
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
}

void LaneCell::describe()
{
    const auto range = LaneView::rangeOf (view);
    const auto lane = LaneView::name (view);
    setTooltip (lane + " of " + ControlText::gridName (gridIndex) + ", step " +
                juce::String (stepIndex + 1) + ": " + LaneView::valueText (view, range.minimum) +
                " to " + LaneView::valueText (view, range.maximum) +
                ". Drag up or down (Shift: finely), wheel or arrow keys; right-click for the "
                "list; double-click for " +
                LaneView::valueText (view, range.defaultValue) + ".");
}

juce::String LaneCell::getAccessibleText() const
{
    return LaneView::accessibleText (view, gridIndex, stepIndex, value);
}

void LaneCell::setStepState (int state)
{
    if (state == stepState)
        return;
    stepState = state;
    repaint();
}

void LaneCell::setShaded (bool isShaded)
{
    if (shaded == isShaded)
        return;
    shaded = isShaded;
    repaint();
}

//==============================================================================
void LaneCell::setValueAsOneEdit (int newValue)
{
    const auto range = LaneView::rangeOf (view);
    newValue = juce::jlimit (range.minimum, range.maximum, newValue);
    if (newValue == value || edits == nullptr || editOpen)
        return;
    edits->editStarted();
    edits->edited (newValue);
    edits->editEnded();
    show (view, newValue);
}

void LaneCell::dragTo (int newValue)
{
    // The edit opens with the first change: a press that moves nothing is no edit.
    if (newValue == value || edits == nullptr)
        return;
    if (!editOpen)
    {
        edits->editStarted();
        editOpen = true;
    }
    edits->edited (newValue);
    show (view, newValue);
}

void LaneCell::endDrag()
{
    dragging = false;
    if (!editOpen)
        return;
    editOpen = false;
    if (edits != nullptr)
        edits->editEnded();
}

void LaneCell::mouseDown (const juce::MouseEvent& e)
{
    endDrag();
    if (e.mods.isPopupMenu())
    {
        showValueMenu();
        return;
    }
    dragging = true;
    anchorValue = value;
    anchorY = e.position.y;
    anchorFine = e.mods.isShiftDown();
}

void LaneCell::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    const auto fine = e.mods.isShiftDown();
    if (fine != anchorFine)
    {
        anchorValue = value;
        anchorY = e.position.y;
        anchorFine = fine;
    }
    dragTo (LaneView::draggedValue (view, anchorValue, anchorY - e.position.y, fine));
}

void LaneCell::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void LaneCell::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The second press must not drag the value away from the default it puts back.
    dragging = false;
    if (!e.mods.isPopupMenu())
        setValueAsOneEdit (LaneView::rangeOf (view).defaultValue);
}

void LaneCell::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto delta =
        std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;
    if (Larkspur::exactlyEqual (delta, 0.0f) || editOpen)
        return;
    const auto up = (delta > 0.0f) != wheel.isReversed;
    setValueAsOneEdit (LaneView::steppedValue (view, value, up ? 1 : -1, e.mods.isShiftDown()));
}

bool LaneCell::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto step = [this] (int steps, bool fine)
    {
        setValueAsOneEdit (LaneView::steppedValue (view, value, steps, fine));
        return true;
    };
    if (code == juce::KeyPress::upKey)
        return step (1, true);
    if (code == juce::KeyPress::downKey)
        return step (-1, true);
    if (code == juce::KeyPress::pageUpKey)
        return step (1, false);
    if (code == juce::KeyPress::pageDownKey)
        return step (-1, false);
    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        setValueAsOneEdit (LaneView::rangeOf (view).defaultValue);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        moveKeyboardFocusToSibling (code == juce::KeyPress::rightKey);
        return true;
    }
    // The menu key, or Shift+F10 where a keyboard has none: the list a right-click opens.
    if (isMenuKey (code) || (code == juce::KeyPress::F10Key && key.getModifiers().isShiftDown()))
    {
        showValueMenu();
        return true;
    }
    return false;
}

void LaneCell::showValueMenu()
{
    LaneView::valueMenu (view, value)
        .showMenuAsync (
            juce::PopupMenu::Options().withTargetComponent (this),
            [cell = juce::Component::SafePointer<LaneCell> (this), shownView = view] (int itemId)
            {
                // The menu was for this view: a value of another means nothing.
                if (cell == nullptr || cell->view != shownView)
                    return;
                if (const auto chosen = LaneView::valueOfMenuItem (shownView, itemId))
                    cell->setValueAsOneEdit (*chosen);
            });
}

void LaneCell::focusGained (FocusChangeType)
{
    repaint();
}

void LaneCell::focusLost (FocusChangeType)
{
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> LaneCell::createAccessibilityHandler()
{
    return std::make_unique<LaneAccessibilityHandler> (*this);
}

//==============================================================================
void LaneCell::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (shaded ? EditorColours::shadedOffStep : EditorColours::offStep);
    g.fillRoundedRectangle (area, 2.0f);
    paintBar (g, area.reduced (1.0f));
    if (stepState != 0)
    {
        // A chance step's strip is fainter, as it plays only sometimes.
        g.setColour (stepState == 2 ? EditorColours::onStep.withAlpha (0.5f)
                                    : EditorColours::onStep);
        g.fillRect (area.withHeight (2.0f).reduced (1.0f, 0.0f));
    }
    paintText (g, area);
    if (hasKeyboardFocus (false))
        EditorLookAndFeel::drawFocusOutline (g, area, 2.0f);
}

void LaneCell::paintBar (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto range = LaneView::rangeOf (view);
    const auto span = (float)juce::jmax (1, range.maximum - range.minimum);
    g.setColour (EditorColours::laneBar);
    switch (LaneView::barOf (view))
    {
    case LaneView::Bar::fromBottom:
    {
        const auto share = (float)(value - range.minimum) / span;
        g.fillRect (area.withTrimmedTop (area.getHeight() * (1.0f - share)));
        break;
    }
    case LaneView::Bar::bipolar:
    {
        // Around the middle line, up for positive values: the line shows where 0 is.
        const auto middle = area.getCentreY();
        const auto half = area.getHeight() / 2.0f;
        const auto extent = half * (float)value / juce::jmax (1.0f, span / 2.0f);
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (
            area.getX(), juce::jmin (middle, middle - extent), area.getRight(),
            juce::jmax (middle, middle - extent)));
        g.setColour (EditorColours::laneZeroLine);
        g.fillRect (area.getX(), middle - 0.5f, area.getWidth(), 1.0f);
        break;
    }
    case LaneView::Bar::none:
    default:
        break;
    }
}

void LaneCell::paintText (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto text = LaneView::cellText (view, value);
    if (text.isEmpty())
        return;
    // "grid" is said quietly: the row's chance applies, as it always did.
    const auto followsGrid = view == LaneView::chance && value == 0;
    g.setColour (followsGrid ? EditorColours::laneQuietText : EditorColours::laneText);
    g.setFont (
        FontCompat::withHeight (juce::jmin (textHeight, area.getHeight()), juce::Font::bold));
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, 1, minimumTextScale);
}
