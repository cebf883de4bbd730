#pragma once

#include "model/ExactlyEqual.h"
#include "model/StepLanes.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One step cell of a grid row. It paints the look it is given (the step's three-valued state,
    off, on or chance, and the velocities and chance that shade it) and turns the user's
    presses into edits for whoever edits the step (StepBinding): a click, or pressed with Shift
    a vertical drag of the step's velocity. It knows no parameter. */
class MultiStateButton : public juce::Button
{
public:
    /** Everything a painted step depends on. */
    struct Look
    {
        int state = 0;
        bool fixedVelocity = false;
        float stepVelocity = 0.0f, gridVelocity = 0.0f;
        float eventAmount = 1.0f; // the row's chance, 0 to 1

        bool operator== (const Look& o) const
        {
            return state == o.state && fixedVelocity == o.fixedVelocity &&
                   Larkspur::exactlyEqual (stepVelocity, o.stepVelocity) &&
                   Larkspur::exactlyEqual (gridVelocity, o.gridVelocity) &&
                   Larkspur::exactlyEqual (eventAmount, o.eventAmount);
        }
        bool operator!= (const Look& o) const { return !operator== (o); }
    };

    /** What the cell's presses ask of the step's editor. A press (the mouse held down, or
        Space or Return held on the focused step) holds the edit open until its release, so
        that the click made meanwhile lies inside it. */
    struct Edits
    {
        virtual ~Edits() = default;
        virtual void pressStarted() = 0;
        virtual void pressEnded() = 0;
        virtual bool isPressHeld() const = 0;
        virtual void velocityDragStarted() = 0;
        /** The velocity dragged to, 0 to 1. */
        virtual void velocityDragged (float velocity) = 0;
        virtual void velocityDragEnded() = 0;
    };

    MultiStateButton (int gridIndex, int stepIndex);
    ~MultiStateButton() override;

    /** Shows a look, repainting only when it differs from the one shown. */
    void setLook (const Look& look);
    const Look& getLook() const noexcept { return look; }
    int getStepState() const noexcept { return look.state; }
    float getEventAmount() const noexcept { return look.eventAmount; }

    /** Who edits the step (null: a press edits nothing). */
    void setEdits (Edits* newEdits) noexcept { edits = newEdits; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool keyWentDown) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** Dims the step: it starts only after the next resync, so it never plays. */
    void setNeverPlays (bool never);
    bool isNeverPlaying() const noexcept { return neverPlays; }
    /** How much of a never-playing step's colour the satellite's dimming covers. */
    static constexpr float neverPlaysShade = 0.6f;

    /** Shades the step when off: it lies in every other beat of the row (see BeatGroups). */
    void setShaded (bool isShaded);
    bool isShaded() const noexcept { return shaded; }

    /** Marks the step's lanes that are off their defaults, bit Lane::Id for each, with a thin
        tick along the bottom edge per lane (0: none). */
    void setLaneMarks (unsigned marks);
    unsigned getLaneMarks() const noexcept { return laneMarks; }
    /** What the marks say, for a screen reader ("pitch +7, cc 64"; empty for none). */
    void setLaneSummary (const juce::String& summary) { laneSummary = summary; }
    const juce::String& getLaneSummary() const noexcept { return laneSummary; }
    /** The marks of a step's lanes: bit Lane::Id set for every lane off its default. */
    static unsigned laneMarksOf (const Larkspur::StepLane& lanes);

    bool isVelocityDrag() const noexcept { return velocityDrag; }
    /** Whether a press keeps the step's edit open: the click then sets the value inside it. */
    bool isClickGestureOpen() const { return edits != nullptr && edits->isPressHeld(); }
    int getGridIndex() const noexcept { return gridIndex; }
    int getStepIndex() const noexcept { return stepIndex; }

private:
    void paintOutOfReach (juce::Graphics& g) const;
    void paintVelocityDial (juce::Graphics& g) const;
    void paintLaneMarks (juce::Graphics& g) const;
    void endVelocityDrag();
    void endPress();

    Look look;
    Edits* edits = nullptr;
    bool velocityDrag = false;
    bool neverPlays = false;
    bool shaded = false;
    unsigned laneMarks = 0;
    juce::String laneSummary;
    const int gridIndex;
    const int stepIndex;
    float lastMouseY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStateButton)
};
