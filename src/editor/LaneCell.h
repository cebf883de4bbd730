#pragma once

#include "editor/LaneView.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A step cell of a grid row while the row shows a lane (or the steps' velocities): it draws
    the step's value as a bar and a short text, and turns the musician's input into edits for
    whoever edits the value (LaneCellBinding). A vertical drag sets the value (Shift: one unit
    at a time), and so do the wheel, Up/Down and Page Up/Down while the cell has the keyboard
    focus, a right-click (or the menu key) with a menu of the values, and a double-click,
    which puts the lane's default back. Each of them is one edit: a drag from the press to the
    release, every other one on its own. It knows no parameter and no lane storage. */
class LaneCell final : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** What the cell's input asks of the value's editor. Every edit comes as started, one or
        more values, ended; a press that changes nothing makes none. */
    struct Edits
    {
        virtual ~Edits() = default;
        virtual void editStarted() = 0;
        virtual void edited (int value) = 0;
        virtual void editEnded() = 0;
    };

    LaneCell (int gridIndex, int stepIndex);
    ~LaneCell() override;

    /** Shows a view's value, repainting only when either differs from what is shown. */
    void show (LaneView::Id view, int value);
    LaneView::Id getView() const noexcept { return view; }
    int getValue() const noexcept { return value; }
    int getGridIndex() const noexcept { return gridIndex; }
    int getStepIndex() const noexcept { return stepIndex; }

    /** Who edits the value (null: input edits nothing). */
    void setEdits (Edits* newEdits) noexcept { edits = newEdits; }

    /** The step's state (0 off, 1 on, 2 chance), shown as a thin strip along the top, so
        that a lane view still tells which steps play. */
    void setStepState (int state);
    int getStepState() const noexcept { return stepState; }
    /** Shades the cell: it lies in every other beat of the row (as the step buttons do). */
    void setShaded (bool isShaded);
    /** Sets the value as one edit of its own (a wheel notch, a key, a menu choice). */
    void setValueAsOneEdit (int newValue);
    /** Opens the menu of the view's values under the cell. */
    void showValueMenu();
    /** Whether a drag holds its edit open now. */
    bool isEditOpen() const noexcept { return editOpen; }

    /** What a screen reader reads: "Grid 2, step 5: pitch +7". */
    juce::String getAccessibleText() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void paintBar (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintText (juce::Graphics& g, juce::Rectangle<float> area) const;
    void dragTo (int newValue);
    void endDrag();
    void describe();

    LaneView::Id view = LaneView::pitch;
    int value = 0;
    Edits* edits = nullptr;
    const int gridIndex;
    const int stepIndex;
    bool shaded = false;
    int stepState = 0;

    // The drag: where it was anchored (again whenever Shift goes down or up, so that the
    // value does not jump) and whether its edit is open.
    int anchorValue = 0;
    float anchorY = 0.0f;
    bool anchorFine = false;
    bool dragging = false;
    bool editOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneCell)
};
