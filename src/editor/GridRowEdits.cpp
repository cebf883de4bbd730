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

int stepCount (const Settings& current, int grid)
{
    return juce::jlimit (1, numSteps, current.valueOf (StemIndex::gridNum, grid));
}
} // namespace

RowContents copy (const Settings& current, int grid)
{
    return {current, grid};
}

SettingEdits paste (const RowContents& contents, int grid)
{
    SettingEdits edits;
    if (contents.isEmpty())
        return edits;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (isCopied (ref, grid))
                edits.push_back (
                    {ref.index, contents.settings.valueOf (ref.row.stem, contents.grid, ref.step)});
        });
    return edits;
}

SettingEdits shift (const Settings& current, int grid, int by)
{
    // Every step moves with all its per-step settings, so the rows that lie beyond the step
    // count, which it does not play, stay where they are.
    const int n = stepCount (current, grid);
    SettingEdits edits;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (isStepOf (ref, grid) && ref.step < n)
                edits.push_back ({parameterIndex (ref.row.stem, grid, (ref.step + by % n + n) % n),
                                  current[ref]});
        });
    return edits;
}

SettingEdits clear (int grid)
{
    SettingEdits edits;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (isStepOf (ref, grid))
                edits.push_back ({ref.index, ref.defaultValue()});
        });
    return edits;
}
} // namespace GridRowEdits
