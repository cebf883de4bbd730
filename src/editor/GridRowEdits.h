#pragma once

#include "model/Settings.h"

/** The row menu's edits of one grid: copy, paste, rotate and clear, each worked out from the
    settings as they are into the edits that make it. The editor applies them as one change
    gesture (EditorModel::apply), so a host records each as one edit and the editor's history
    as one undo step. */
namespace GridRowEdits
{
/** A row's steps, step velocities and settings, as the settings they were copied from. */
struct RowContents
{
    Larkspur::Settings settings;
    int grid = -1; // the row copied, -1 for none
    bool isEmpty() const { return grid < 0; }
};

/** The row's contents. The output channel is not part of them: every grid keeps its own
    channel, so a paste never makes two grids send on one. */
RowContents copy (const Larkspur::Settings& current, int grid);
Larkspur::SettingEdits paste (const RowContents& contents, int grid);
/** Rotates every per-step row within the row's step count by one: to the right (later) when by
    is +1, to the left when -1. */
Larkspur::SettingEdits shift (const Larkspur::Settings& current, int grid, int by);
/** Every per-step row at its default: every step off, its velocity at the default. */
Larkspur::SettingEdits clear (int grid);
} // namespace GridRowEdits
