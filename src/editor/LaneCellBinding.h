#pragma once

#include "editor/EditorModel.h"
#include "editor/LaneCell.h"

/** Binds a lane cell to what it edits: the step's velocity (a host parameter, edited inside
    one gesture per edit) or one of the step's lanes (through the editor model, one lane edit
    per edit, which the editor's history keeps as one undo step). */
class LaneCellBinding final : private LaneCell::Edits
{
public:
    LaneCellBinding (const Larkspur::EditorModel& model, LaneCell& cell);
    ~LaneCellBinding() override;

    /** Shows view's value of the cell's step: the lanes given, or the velocity parameter. */
    void show (LaneView::Id view, const Larkspur::StepLanes& lanes);

private:
    void editStarted() override;
    void edited (int value) override;
    void editEnded() override;
    Larkspur::SettingEdits velocityEdit (int value) const;

    const Larkspur::EditorModel& model;
    LaneCell& cell;
    // The step's velocity, read every frame of the Velocity view: found once, not by index.
    juce::RangedAudioParameter* velocityParameter = nullptr;
    Larkspur::GestureScope velocityGesture; // open for the length of a velocity edit
    Larkspur::LaneEditScope laneEdit;       // open for the length of a lane edit

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneCellBinding)
};
