#pragma once

#include "model/Settings.h"

/** The row menu's edits of one grid: copy, paste, rotate and clear, each worked out from the
    settings as they are into the parameter edits and the lanes that make it. The editor applies
    both as one user edit (EditorModel::apply with the lanes), so a host records each as one
    edit and the editor's history as one undo step. */
namespace GridRowEdits
{
/** A row's steps, step velocities, lanes and settings, as the settings they were copied from. */
struct RowContents
{
    Larkspur::Settings settings;
    int grid = -1; // the row copied, -1 for none
    bool isEmpty() const { return grid < 0; }
};

/** One row edit: the parameters it sets, and every grid's lanes as the edit leaves them. */
struct RowEdit
{
    Larkspur::SettingEdits edits;
    Larkspur::StepLanes lanes;

    /** Makes the edit in settings (the parameters and the lanes). */
    void applyTo (Larkspur::Settings& settings) const;
};

/** The row's contents. The output channel is not part of them: every grid keeps its own
    channel, so a paste never makes two grids send on one. */
RowContents copy (const Larkspur::Settings& current, int grid);
/** The copied row's contents in grid, its lanes with them; nothing when nothing was copied. */
RowEdit paste (const RowContents& contents, const Larkspur::Settings& current, int grid);
/** Rotates every per-step row and the steps' lanes within the row's step count by one: to the
    right (later) when by is +1, to the left when -1. */
RowEdit shift (const Larkspur::Settings& current, int grid, int by);
/** Every per-step row and every step's lanes at its default: every step off, its velocity at
    the default. */
RowEdit clear (const Larkspur::Settings& current, int grid);
} // namespace GridRowEdits
