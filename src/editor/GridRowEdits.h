#pragma once

#include "plugin/PluginProcessor.h"

#include <map>

/** The row menu's edits of one grid: copy, paste, rotate and clear. Each writes through the
    parameters inside one change gesture, so a host records it as one edit and the editor's
    history as one undo step. */
namespace GridRowEdits
{
/** A row's steps, step velocities and settings, by stem and step (-1 for a grid setting). */
struct RowContents
{
    std::map<std::pair<int, int>, float> values;
    bool isEmpty() const { return values.empty(); }
};

/** The row's contents, in plain values. The output channel is not part of them: every grid
    keeps its own channel, so a paste never makes two grids send on one. */
RowContents copy (LarkspurAudioProcessor& processor, int grid);
void paste (LarkspurAudioProcessor& processor, int grid, const RowContents& contents);
/** Rotates the steps and their velocities within the row's step count by one: to the right
    (later) when by is +1, to the left when -1. */
void shift (LarkspurAudioProcessor& processor, int grid, int by);
/** Every step off, its velocity at the default. */
void clear (LarkspurAudioProcessor& processor, int grid);
} // namespace GridRowEdits
