#include "editor/MultiStateButton.h"

#include "editor/ControlText.h"
#include "editor/EditorLookAndFeel.h"
#include "editor/EditorTheme.h"
#include "editor/StepAccessibilityHandler.h"
#include "model/ParameterSchema.h"

namespace
{
// How much a never-playing step is darkened: enough to read as out of reach, little enough
// that on, off and chance stay told apart.
constexpr float dimmedCover = 0.3f;

} // namespace

MultiStateButton::MultiStateButton (int grid, int step)
    : juce::Button ("MultiStateButton")
    , gridIndex (grid)
    , stepIndex (step)
{
    setClickingTogglesState (true);
    // The step switches as it is pressed, inside the edit the press opens: a host recording
    // automation in touch mode then sees the new value while the edit is still going on.
    setTriggeredOnMouseDown (true);
    ControlText::describe (
        *this, ControlText::gridName (grid) + ", step " + juce::String (step + 1),
        "Click: on or off. Ctrl-click: a chance step, which plays with the row's Event chance (" +
            ControlText::rangeOf (StemIndex::event) +
            " %). Shift-drag up or down: the step's velocity, " +
            ControlText::rangeOf (StemIndex::velGridButton) + ".");
}

std::unique_ptr<juce::AccessibilityHandler> MultiStateButton::createAccessibilityHandler()
{
    return std::make_unique<StepAccessibilityHandler> (*this);
}

MultiStateButton::~MultiStateButton() = default;

void MultiStateButton::setLook (const Look& newLook)
{
    if (newLook == look)
        return;
    look = newLook;
    repaint();
}

//==============================================================================
void MultiStateButton::mouseMove (const juce::MouseEvent&) {}

void MultiStateButton::mouseExit (const juce::MouseEvent&)
{
    endVelocityDrag();
}

void MultiStateButton::endVelocityDrag()
{
    if (velocityDrag && edits != nullptr)
        edits->velocityDragEnded();
    velocityDrag = false;
}

void MultiStateButton::endPress()
{
    if (edits != nullptr)
        edits->pressEnded();
}

void MultiStateButton::mouseDown (const juce::MouseEvent& e)
{
    endVelocityDrag();
    endPress();
    if (e.mods.isShiftDown())
    {
        velocityDrag = true;
        lastMouseY = (float)e.getPosition().y;
        // The whole drag is one edit for a host recording automation.
        if (edits != nullptr)
            edits->velocityDragStarted();
        setState (juce::Button::buttonDown); // drawn pressed, without the click of a press
        return;
    }
    // A click is one edit from press to release, as long as a host's touch needs to see it.
    if (edits != nullptr)
        edits->pressStarted();
    juce::Button::mouseDown (e);
}

void MultiStateButton::mouseDrag (const juce::MouseEvent& e)
{
    // A plain press is not tracked while dragging, so it stays down and clicks on release
    // wherever the pointer ends up.
    if (!velocityDrag)
        return;

    const auto y = (float)e.getPosition().y;
    const auto delta = lastMouseY - y;
    lastMouseY = y;

    const auto base = look.fixedVelocity ? 1.0f : look.stepVelocity / 127.0f;
    if (edits != nullptr)
        edits->velocityDragged (juce::jlimit (0.0f, 1.0f, base + delta / 127.0f));
    repaint();
}

void MultiStateButton::mouseUp (const juce::MouseEvent& e)
{
    // A velocity drag ends without a click. The button still leaves its pressed state,
    // otherwise it would keep drawing as held down.
    // The dial stays until the pointer leaves.
    if (velocityDrag)
    {
        if (edits != nullptr)
            edits->velocityDragEnded();
        setState (juce::Button::buttonNormal);
        return;
    }
    juce::Button::mouseUp (e);
    endPress();
}

//==============================================================================
void MultiStateButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto state = look.state;

    if (state == 1 || state == 2)
    {
        auto alpha = 1.0f;
        if (!look.fixedVelocity)
        {
            const auto f = look.stepVelocity * (look.gridVelocity / 90.0f) / 127.0f;
            alpha = juce::jlimit (0.0f, 1.0f, 0.4f + 0.6f * f);
        }
        g.setColour (
            EditorColours::onStep.withAlpha ((juce::uint8)juce::roundToInt (alpha * 255.0f)));
    }
    else
    {
        g.setColour (shaded ? EditorColours::shadedOffStep : EditorColours::offStep);
    }
    g.fillRoundedRectangle (0.0f, 0.0f, (float)w, (float)h, 2.0f);

    if (state == 2)
    {
        g.setColour (EditorColours::chanceDot);
        g.fillEllipse ((float)(w - 4), 1.0f, 3.0f, 3.0f);
    }

    g.setColour (EditorColours::offStep);
    if (state == 2)
    {
        const auto half = (float)(h / 2);
        const auto amp = half * std::cos (look.eventAmount * 3.14f * 0.5f) * 0.5f;
        const auto x1 = (float)(w / 5);
        const auto x2 = (float)w * 1.5f / 5.0f;
        const auto x3 = (float)w * 3.5f / 5.0f;
        const auto x4 = (float)(4 * w / 5);
        const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::mitered,
                                           juce::PathStrokeType::butt);

        juce::Path path;
        path.startNewSubPath (x1, half + amp);
        path.lineTo (x2, half + amp);
        path.lineTo (x3, half - amp);
        path.lineTo (x4, half - amp);
        g.strokePath (path, stroke);

        path.clear();
        path.startNewSubPath (x1, half - amp);
        path.lineTo (x2, half - amp);
        path.lineTo (x3, half + amp);
        path.lineTo (x4, half + amp);
        g.strokePath (path, stroke);
    }

    if (velocityDrag)
        paintVelocityDial (g);
    paintLaneMarks (g);

    // A step the grid never reaches before the next resync is dimmed and hatched: it keeps
    // its state, which stays readable, but is never heard.
    if (neverPlays)
        paintOutOfReach (g);
    if (hasKeyboardFocus (false))
        EditorLookAndFeel::drawFocusOutline (g, getLocalBounds().toFloat(), 2.0f);
}

void MultiStateButton::paintVelocityDial (juce::Graphics& g) const
{
    const auto theta =
        look.fixedVelocity ? 4.71f : look.stepVelocity / 127.0f * 6.0f * 3.14f * 0.25f;
    const auto clip = g.getClipBounds();
    const auto cx = (float)(clip.getX() + clip.getWidth() / 2);
    const auto cy = (float)(clip.getY() + clip.getHeight() / 2);
    const auto rx = cx - 2.0f;
    const auto ry = cy - 2.0f;

    g.setColour (EditorColours::velocityDial);
    g.drawLine (cx, cy, cx - rx * std::cos (theta - 0.785f), cy - ry * std::sin (theta - 0.785f),
                3.0f);

    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded);
    juce::Path dial;
    dial.addCentredArc (cx, cy, rx, ry, 0.0f, -2.355f, theta - 2.355f, true);
    g.strokePath (dial, arcStroke);

    dial.addCentredArc (cx, cy, rx, ry, 0.0f, -2.355f, 2.355f, true);
    g.setColour (EditorColours::velocityDial.withAlpha ((juce::uint8)0x80));
    g.strokePath (dial, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
}

void MultiStateButton::paintOutOfReach (juce::Graphics& g) const
{
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    g.setColour (juce::Colours::black.withAlpha (dimmedCover));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 2.0f);

    constexpr float spacing = 5.0f;
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    for (auto x = -h; x < w; x += spacing)
        g.drawLine (x, h, x + h, 0.0f, 1.0f);
}

void MultiStateButton::setLaneMarks (unsigned marks)
{
    if (marks == laneMarks)
        return;
    laneMarks = marks;
    repaint();
}

unsigned MultiStateButton::laneMarksOf (const Larkspur::StepLane& lanes)
{
    using namespace Larkspur;
    unsigned marks = 0;
    for (int lane = 0; lane < Lane::count; ++lane)
        if (lanes.get ((Lane::Id)lane) != Lane::ranges[(size_t)lane].defaultValue)
            marks |= 1u << lane;
    return marks;
}

void MultiStateButton::paintLaneMarks (juce::Graphics& g) const
{
    // One slot per lane along the bottom edge, each lane always in its own place, so that the
    // same kind of mark lines up down a row of steps.
    if (laneMarks == 0)
        return;
    const auto slots = (float)EditorColours::laneMarks.size();
    const auto slot = (float)getWidth() / slots;
    const auto y = (float)getHeight() - 3.0f;
    for (size_t lane = 0; lane < EditorColours::laneMarks.size(); ++lane)
        if ((laneMarks >> lane) & 1u)
        {
            g.setColour (EditorColours::laneMarks[lane]);
            g.fillRect ((float)lane * slot, y, juce::jmax (1.0f, slot - 0.5f), 2.0f);
        }
}

void MultiStateButton::setShaded (bool isShaded)
{
    if (shaded == isShaded)
        return;
    shaded = isShaded;
    repaint();
}

void MultiStateButton::setNeverPlays (bool never)
{
    if (neverPlays == never)
        return;
    neverPlays = never;
    // Built from the tooltip each time, not from the current description, so the extra sentence
    // never accumulates and disappears when the step can play again.
    setDescription (getTooltip() +
                    (never ? juce::String (" This step starts after the next resync and never "
                                           "plays; a longer RESYNC BAR reaches it.")
                           : juce::String()));
    repaint();
}

void MultiStateButton::focusGained (FocusChangeType)
{
    // The focus outline is drawn in paintButton, so gaining or losing focus needs a repaint.
    repaint();
}

void MultiStateButton::focusLost (FocusChangeType)
{
    endPress(); // a key held while the focus moved away is not released here
    repaint();
}

bool MultiStateButton::keyPressed (const juce::KeyPress& key)
{
    // Space and Return click a focused step, as the pointer does (Ctrl makes a chance step).
    // The gesture lasts until the key is released, so that a host sees the edit as it sees a
    // click.
    if (key.getKeyCode() == juce::KeyPress::spaceKey ||
        key.getKeyCode() == juce::KeyPress::returnKey)
    {
        if (edits != nullptr && !edits->isPressHeld())
            edits->pressStarted();
        triggerClick();
        return true;
    }
    return false;
}

bool MultiStateButton::keyStateChanged (bool keyWentDown)
{
    if (!keyWentDown && isClickGestureOpen() &&
        !juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey) &&
        !juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey))
        endPress();
    return false; // the window's keys (the standalone's keyboard) still see the release
}
