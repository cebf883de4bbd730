/*
 * Passes a cell's edits on to the velocity parameter, inside a host gesture, or to a step lane,
 * inside a lane edit of the model. The cell reports an edit as started, one or more values, ended,
 * and each value goes where the cell's view points at that moment, so the view has to stay the
 * same for the whole edit. Values travel back to the cell through show().
 */
#include "editor/LaneCellBinding.h"

LaneCellBinding::LaneCellBinding (const Larkspur::EditorModel& m, LaneCell& c)
    : model (m)
    , cell (c)
{
    cell.setEdits (this);
    // The 0 is never applied: the edit is built just to look up its parameter.
    if (const auto found = model.parametersOf (velocityEdit (0)); !found.empty())
        velocityParameter = found.front();
}

LaneCellBinding::~LaneCellBinding()
{
    cell.setEdits (nullptr);
}

void LaneCellBinding::show (LaneView::Id view, const Larkspur::StepLanes& lanes)
{
    // A drag in progress shows its own value: a frame reading the value back must not pull
    // the cell to one a moment old.
    if (cell.isEditOpen() && view == cell.getView())
        return;
    const auto grid = cell.getGridIndex();
    const auto step = cell.getStepIndex();
    // The gate view matches neither branch, so the cell keeps what it last showed.
    if (const auto lane = LaneView::laneOf (view))
        cell.show (view, lanes.get (*lane, grid, step));
    else if (view == LaneView::velocity && velocityParameter != nullptr)
        cell.show (view, juce::roundToInt (
                             velocityParameter->convertFrom0to1 (velocityParameter->getValue())));
}

Larkspur::SettingEdits LaneCellBinding::velocityEdit (int value) const
{
    return {{Larkspur::parameterIndex (StemIndex::velGridButton, cell.getGridIndex(),
                                       cell.getStepIndex()),
             value}};
}

void LaneCellBinding::editStarted()
{
    if (cell.getView() == LaneView::velocity)
        velocityGesture = model.beginGesture (velocityEdit (cell.getValue()));
    else
        laneEdit = model.beginLaneEdit();
}

void LaneCellBinding::edited (int value)
{
    if (cell.getView() == LaneView::velocity)
        model.apply (velocityEdit (value), true);
    else if (const auto lane = LaneView::laneOf (cell.getView()))
        model.setLaneValue (*lane, cell.getGridIndex(), cell.getStepIndex(), value);
}

void LaneCellBinding::editEnded()
{
    velocityGesture.end();
    laneEdit.end();
}
