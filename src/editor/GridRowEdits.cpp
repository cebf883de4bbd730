#include "editor/GridRowEdits.h"

using namespace Larkspur;

namespace GridRowEdits
{
namespace
{
bool isCopied (const ParameterRef& ref, int grid)
{
    return ref.grid == grid && ref.row.scope != Scope::global && !ref.row.has (Rule::staysWithGrid);
}

bool isStepOf (const ParameterRef& ref, int grid)
{
    return ref.grid == grid && ref.row.scope == Scope::step;
}

// The lanes take a grid out of range as the nearest one; the parameters have none for it.
bool isGrid (int grid)
{
    return juce::isPositiveAndBelow (grid, numGrids);
}

int stepCount (const Settings& current, int grid)
{
    return juce::jlimit (1, numSteps, current.valueOf (StemIndex::gridNum, grid));
}
} // namespace

void RowEdit::applyTo (Settings& settings) const
{
    settings.apply (edits);
    settings.lanes = lanes;
}

RowContents copy (const Settings& current, int grid)
{
    return {current, grid};
}

RowEdit paste (const RowContents& contents, const Settings& current, int grid)
{
    RowEdit edit{{}, current.lanes};
    if (contents.isEmpty() || !isGrid (grid) || !isGrid (contents.grid))
        return edit;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (isCopied (ref, grid))
                edit.edits.push_back (
                    {ref.index, contents.settings.valueOf (ref.row.stem, contents.grid, ref.step)});
        });
    // The lanes belong to the steps: all of them come along, as the steps' own rows do.
    for (int s = 0; s < numSteps; ++s)
        edit.lanes.at (grid, s) = contents.settings.lanes.at (contents.grid, s);
    return edit;
}

RowEdit shift (const Settings& current, int grid, int by)
{
    // Every step moves with all its per-step settings and its lanes, so the rows that lie
    // beyond the step count, which it does not play, stay where they are.
    RowEdit edit{{}, current.lanes};
    if (!isGrid (grid))
        return edit;
    const int n = stepCount (current, grid);
    const auto movedTo = [n, by] (int step) { return (step + by % n + n) % n; };
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (isStepOf (ref, grid) && ref.step < n)
                edit.edits.push_back (
                    {parameterIndex (ref.row.stem, grid, movedTo (ref.step)), current[ref]});
        });
    for (int s = 0; s < n; ++s)
        edit.lanes.at (grid, movedTo (s)) = current.lanes.at (grid, s);
    return edit;
}

RowEdit clear (const Settings& current, int grid)
{
    RowEdit edit{{}, current.lanes};
    if (!isGrid (grid))
        return edit;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (isStepOf (ref, grid))
                edit.edits.push_back ({ref.index, ref.defaultValue()});
        });
    for (int s = 0; s < numSteps; ++s)
        edit.lanes.at (grid, s) = StepLane{};
    return edit;
}
} // namespace GridRowEdits
