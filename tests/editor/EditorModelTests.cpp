#include "HostGestureLog.h"
#include "ProgramSamples.h"
#include "TestHost.h"
#include "editor/EditHistory.h"
#include "editor/EditorModel.h"
#include "editor/GridRowEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

using namespace Larkspur;

namespace
{
/** A value for every parameter inside its range that differs from its neighbours' along a
    row's steps and across the grids, so that a setting moved to the wrong place shows. */
Settings distinctSettings()
{
    Settings s;
    forEachParameter (
        [&s] (const ParameterRef& ref)
        {
            const int span = ref.row.maximum - ref.row.minimum + 1;
            const int place = 5 * (ref.step + 1) + 3 * (ref.grid + 1) + ref.row.stem;
            s[ref] = ref.row.minimum + place % span;
        });
    return s;
}

std::vector<int> rowSlice (const Settings& s, int stem, int grid, int steps)
{
    std::vector<int> slice;
    for (int step = 0; step < steps; ++step)
        slice.push_back (s.valueOf (stem, grid, step));
    return slice;
}

} // namespace

TEST (RowEdits, ShiftMovesEveryPerStepRowTogetherWithinTheStepCount)
{
    constexpr int grid = 2, steps = 5;
    for (const int by : {1, -1})
    {
        auto before = distinctSettings();
        before.valueOf (StemIndex::gridNum, grid) = steps;
        auto after = before;
        after.apply (GridRowEdits::shift (before, grid, by));

        // Every per-step row the schema has, not a list of them: a row added later moves too.
        int stepRows = 0;
        for (const auto& row : parameterStems)
        {
            if (row.scope != Scope::step)
                continue;
            ++stepRows;
            ASSERT_NE (rowSlice (before, row.stem, grid, steps),
                       rowSlice (after, row.stem, grid, steps))
                << row.identifier << " did not move";
            for (int s = 0; s < steps; ++s)
                EXPECT_EQ (after.valueOf (row.stem, grid, (s + by + steps) % steps),
                           before.valueOf (row.stem, grid, s))
                    << row.identifier << " step " << s << " by " << by;
        }
        EXPECT_GE (stepRows, 2);

        // Nothing else changes: not the steps beyond the count, no other grid, no setting.
        forEachParameter (
            [&] (const ParameterRef& ref)
            {
                if (ref.grid != grid || ref.row.scope != Scope::step || ref.step >= steps)
                {
                    EXPECT_EQ (after[ref], before[ref]) << ref.id();
                }
            });
    }
}

TEST (RowEdits, ClearSetsEveryPerStepRowOfTheGridToItsDefaultAndNothingElse)
{
    const auto before = distinctSettings();
    auto after = before;
    after.apply (GridRowEdits::clear (3));
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (ref.grid == 3 && ref.row.scope == Scope::step)
                EXPECT_EQ (after[ref], ref.defaultValue()) << ref.id();
            else
                EXPECT_EQ (after[ref], before[ref]) << ref.id();
        });
}

TEST (RowEdits, PasteCopiesEveryRowOfTheGridButTheOnesThatStayWithIt)
{
    const auto source = distinctSettings();
    const auto copied = GridRowEdits::copy (source, 1);
    Settings target;
    target.apply (GridRowEdits::paste (copied, 3));

    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            const bool copiedRow = ref.grid == 3 && ref.row.scope != Scope::global &&
                                   !ref.row.has (Rule::staysWithGrid);
            if (copiedRow)
                EXPECT_EQ (target[ref], source.valueOf (ref.row.stem, 1, ref.step)) << ref.id();
            else
                EXPECT_EQ (target[ref], Settings()[ref]) << ref.id();
        });

    EXPECT_TRUE (GridRowEdits::paste (GridRowEdits::RowContents{}, 3).empty())
        << "nothing copied, nothing pasted";
}

TEST (Model, ReadsTheValuesTheParametersHold)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const auto wanted = distinctSettings();
    const EditorModel model (p);
    model.apply (Settings().editsTo (wanted));

    EXPECT_TRUE (model.settings() == wanted);
    EXPECT_EQ (model.valueOf (StemIndex::velGridButton, 4, 31), (int)plain (p, "velGridButton431"));
    EXPECT_EQ (model.valueOf (StemIndex::octave, 2), (int)plain (p, "Octave2"));
    EXPECT_EQ (model.valueOf (StemIndex::shuffle), (int)plain (p, "Shuffle"));
    EXPECT_EQ (model.valueOf (StemIndex::mute, 1), (int)plain (p, "mute1"));
}

TEST (Model, EveryEditSetIsOneGestureOneUndoStepAndOneLayoutNotice)
{
    const struct
    {
        const char* name;
        std::function<SettingEdits (const Settings&)> edits;
    } cases[] = {
        {"every grid",
         [] (const Settings&) { return EditorModel::inEveryGrid (StemIndex::vel, 7); }},
        {"reset", [] (const Settings&) { return EditorModel::defaults(); }},
        {"shift", [] (const Settings& s) { return GridRowEdits::shift (s, 0, 1); }},
        {"paste",
         [] (const Settings& s) { return GridRowEdits::paste (GridRowEdits::copy (s, 4), 0); }},
        {"clear", [] (const Settings&) { return GridRowEdits::clear (1); }},
    };
    for (const auto& c : cases)
    {
        LarkspurAudioProcessor p (isolatedOptions());
        const EditorModel model (p);
        applyAsOneGesture (p, Settings().editsTo (distinctSettings()));
        const auto before = model.settings();
        const auto edits = c.edits (before);
        ASSERT_FALSE (edits.empty()) << c.name;

        EditHistory history (p);
        ChangeCounter layout (p.gridLayoutChanged);
        layout.reset();
        HostGestureLog host (p);
        model.apply (edits);

        EXPECT_EQ (layout.deliveredCount(), 1) << c.name;
        EXPECT_EQ (history.getNumUndoSteps(), 1) << c.name;
        for (const auto& edit : edits)
        {
            const auto& seen = host.events[edit.index];
            EXPECT_EQ (seen.front(), 'B') << c.name << " " << edit.index;
            EXPECT_EQ (seen.back(), 'E') << c.name << " " << edit.index;
            EXPECT_EQ (std::count (seen.begin(), seen.end(), 'B'), 1) << c.name << " " << seen;
        }
        auto expected = before;
        expected.apply (edits);
        EXPECT_TRUE (model.settings() == expected) << c.name;

        ASSERT_TRUE (history.undo()) << c.name;
        EXPECT_TRUE (model.settings() == before) << c.name << ": undone";
        ASSERT_TRUE (history.redo()) << c.name;
        EXPECT_TRUE (model.settings() == expected) << c.name << ": redone";
    }
}

TEST (Model, EditsInsideAHeldGestureOpenNoneOfTheirOwn)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const EditorModel model (p);
    EditHistory history (p);
    HostGestureLog host (p);
    {
        const auto held = model.beginGesture (EditorModel::inEveryGrid (StemIndex::gridDelay, 0));
        for (const int value : {5, 12, -4})
            model.apply (EditorModel::inEveryGrid (StemIndex::gridDelay, value), true);
    }
    EXPECT_EQ (history.getNumUndoSteps(), 1) << "a drag through many values is one step";
    for (int g = 0; g < numGrids; ++g)
    {
        EXPECT_EQ (host.events[parameterIndex (StemIndex::gridDelay, g)], "BCCCE") << g;
        EXPECT_EQ (model.valueOf (StemIndex::gridDelay, g), -4);
    }
}

TEST (Model, AResetSetsEveryParameterButTheOnesAResetKeeps)
{
    const auto edits = EditorModel::defaults();
    std::vector<bool> reset (numParameters, false);
    for (const auto& edit : edits)
        reset[(size_t)edit.index] = true;
    forEachParameter (
        [&] (const ParameterRef& ref)
        { EXPECT_EQ (reset[(size_t)ref.index], !ref.row.keptByReset()) << ref.id(); });
    Settings changed = distinctSettings();
    changed.apply (edits);
    EXPECT_EQ (changed.valueOf (StemIndex::block, 2, 3), 0);
    EXPECT_EQ (changed.valueOf (StemIndex::gridMidiRoute, 2), 12);
}
