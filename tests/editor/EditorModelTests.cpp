/*
 * Checks the model, the row edits and the undo history against a processor with no editor open.
 * The RowEdits tests work on plain Settings values: GridRowEdits returns parameter edits together
 * with a full set of lanes, and applyTo() writes them to a copy that is then compared entry by
 * entry. The Model tests go through EditorModel to a processor; where EditHistory and
 * HostGestureLog are used, they are attached after the starting state is set, so they record just
 * the edits under test. distinctSettings() and distinctLanes() supply starting values in which a
 * misplaced entry shows.
 */
#include "HostGestureLog.h"
#include "ProgramSamples.h"
#include "TestHost.h"
#include "editor/EditHistory.h"
#include "editor/EditorModel.h"
#include "editor/GridRowEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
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
            // Both ends of a range count, hence the + 1, and the remainder keeps the result inside
            // it. Along a row, place grows by 5 per step: in a range of three values that moves
            // the value on by 2 with wrap-round, so neighbours differ.
            const int span = ref.row.maximum - ref.row.minimum + 1;
            const int place = 5 * (ref.step + 1) + 3 * (ref.grid + 1) + ref.row.stem;
            s[ref] = ref.row.minimum + place % span;
        });
    return s;
}

/** Lane values that differ from step to step and grid to grid in every lane, none at its
    default, so that a lane moved, left behind or cleared shows. */
StepLanes distinctLanes()
{
    StepLanes lanes;
    for (int g = 0; g < numGrids; ++g)
        for (int s = 0; s < numSteps; ++s)
            for (int l = 0; l < Lane::count; ++l)
            {
                const auto& range = Lane::ranges[(size_t)l];
                // Leaving out the default takes one value from the range, so the remainder runs
                // over maximum - minimum values, and those at or above the default are moved up by
                // one. In a range of 1 to 8 with default 1, the remainder gives 1 to 7 and the
                // result is 2 to 8.
                const int span = range.maximum - range.minimum; // the default left out
                int value = range.minimum + (s + 3 * g + l) % span;
                if (value >= range.defaultValue)
                    ++value;
                lanes.set ((Lane::Id)l, g, s, value);
            }
    return lanes;
}

Settings distinctSettingsAndLanes()
{
    auto s = distinctSettings();
    s.lanes = distinctLanes();
    return s;
}

std::vector<StepLane> laneRow (const Settings& s, int grid)
{
    return {s.lanes.steps[(size_t)grid].begin(), s.lanes.steps[(size_t)grid].end()};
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
        auto before = distinctSettingsAndLanes();
        before.valueOf (StemIndex::gridNum, grid) = steps;
        auto after = before;
        GridRowEdits::shift (before, grid, by).applyTo (after);

        // Every per-step row the schema has, not a list of them: a row added later moves too.
        int stepRows = 0;
        for (const auto& row : parameterStems)
        {
            if (row.scope != Scope::step)
                continue;
            ++stepRows;
            // Without this, a row whose steps all held one value would pass the rotation check
            // below while showing nothing.
            ASSERT_NE (rowSlice (before, row.stem, grid, steps),
                       rowSlice (after, row.stem, grid, steps))
                << row.identifier << " did not move";
            // Adding steps before the remainder keeps the index from going negative, as % in C++
            // keeps the sign of its left side: with by = -1, step 0 goes to (0 - 1 + 5) % 5 = 4.
            for (int s = 0; s < steps; ++s)
                EXPECT_EQ (after.valueOf (row.stem, grid, (s + by + steps) % steps),
                           before.valueOf (row.stem, grid, s))
                    << row.identifier << " step " << s << " by " << by;
        }
        EXPECT_GE (stepRows, 2);

        // The lanes move with their steps, and only within the step count.
        for (int s = 0; s < numSteps; ++s)
        {
            // Looks the other way from the loop above: from is the step whose lanes should have
            // arrived at s. With by = 1, step 0 receives those of step 4, while steps 5 and up
            // keep their own.
            const int from = s < steps ? (s - by + steps) % steps : s;
            EXPECT_TRUE (after.lanes.at (grid, s) == before.lanes.at (grid, from))
                << "lanes of step " << s << " by " << by;
        }
        for (int g = 0; g < numGrids; ++g)
        {
            if (g == grid)
                continue;
            EXPECT_TRUE (laneRow (after, g) == laneRow (before, g)) << "grid " << g;
        }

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
    const auto before = distinctSettingsAndLanes();
    auto after = before;
    GridRowEdits::clear (before, 3).applyTo (after);
    // The distinct lanes hold no default value, so a row equal to numSteps default entries can
    // only come from the clear.
    for (int g = 0; g < numGrids; ++g)
        EXPECT_TRUE (laneRow (after, g) ==
                     (g == 3 ? std::vector<StepLane> (numSteps) : laneRow (before, g)))
            << "lanes of grid " << g;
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
    const auto source = distinctSettingsAndLanes();
    const auto copied = GridRowEdits::copy (source, 1);
    Settings target;
    target.lanes.set (Lane::pitch, 0, 4, 9); // another grid's lanes stay
    const auto targetBefore = target;
    GridRowEdits::paste (copied, targetBefore, 3).applyTo (target);

    for (int g = 0; g < numGrids; ++g)
        EXPECT_TRUE (laneRow (target, g) ==
                     (g == 3 ? laneRow (source, 1) : laneRow (targetBefore, g)))
            << "lanes of grid " << g;

    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            // Rows marked staysWithGrid, and the global ones, must still hold the target's own
            // values, which are the defaults here.
            const bool copiedRow = ref.grid == 3 && ref.row.scope != Scope::global &&
                                   !ref.row.has (Rule::staysWithGrid);
            if (copiedRow)
                EXPECT_EQ (target[ref], source.valueOf (ref.row.stem, 1, ref.step)) << ref.id();
            else
                EXPECT_EQ (target[ref], Settings()[ref]) << ref.id();
        });

    // A RowEdit holds the complete lanes to be left behind, not a difference, so an edit that does
    // nothing returns no parameter edits and the lanes it was given.
    const auto nothing = GridRowEdits::paste (GridRowEdits::RowContents{}, source, 3);
    EXPECT_TRUE (nothing.edits.empty() && nothing.lanes == source.lanes)
        << "nothing copied, nothing pasted";
    // No row: not the nearest one either.
    for (const auto& noRow :
         {GridRowEdits::paste (copied, source, numGrids), GridRowEdits::paste (copied, source, -1),
          GridRowEdits::shift (source, numGrids, 1), GridRowEdits::clear (source, numGrids)})
        EXPECT_TRUE (noRow.edits.empty() && noRow.lanes == source.lanes);
}

TEST (Model, ReadsTheValuesTheParametersHold)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const auto wanted = distinctSettings();
    const EditorModel model (p);
    // A new processor holds the defaults, so the differences between them and wanted are enough to
    // bring it there.
    model.apply (Settings().editsTo (wanted));

    EXPECT_TRUE (model.settings() == wanted);
    EXPECT_EQ (model.valueOf (StemIndex::velGridButton, 4, 31), (int)plain (p, "velGridButton431"));
    EXPECT_EQ (model.valueOf (StemIndex::octave, 2), (int)plain (p, "Octave2"));
    EXPECT_EQ (model.valueOf (StemIndex::shuffle), (int)plain (p, "Shuffle"));
    EXPECT_EQ (model.valueOf (StemIndex::mute, 1), (int)plain (p, "mute1"));
}

TEST (Model, EveryEditSetIsOneGestureOneUndoStepAndOneLayoutNotice)
{
    struct Change
    {
        SettingEdits edits;
        // No value and StepLanes{} mean different things: without a value the lanes are left
        // alone, with a default-made one they are reset.
        std::optional<StepLanes> lanes; // the lanes it leaves, when it sets them
    };
    const auto rowEdit = [] (const GridRowEdits::RowEdit& e) { return Change{e.edits, e.lanes}; };
    const struct
    {
        const char* name;
        std::function<Change (const Settings&)> change;
    } cases[] = {
        {"every grid",
         [] (const Settings&) {
             return Change{EditorModel::inEveryGrid (StemIndex::vel, 7), {}};
         }},
        {"reset",
         [] (const Settings&) {
             return Change{EditorModel::defaults(), StepLanes{}};
         }},
        {"shift", [&] (const Settings& s) { return rowEdit (GridRowEdits::shift (s, 0, 1)); }},
        {"paste", [&] (const Settings& s)
         { return rowEdit (GridRowEdits::paste (GridRowEdits::copy (s, 4), s, 0)); }},
        {"clear", [&] (const Settings& s) { return rowEdit (GridRowEdits::clear (s, 1)); }},
        {"lanes with parameters",
         [] (const Settings& s)
         {
             // Starts from the lanes already there, because apply() replaces the whole set;
             // entries not carried over would be lost.
             auto lanes = s.lanes;
             lanes.set (Lane::pitch, 2, 3, -12);
             lanes.set (Lane::condition, 4, 0, Condition::notFillCode);
             return Change{{{parameterIndex (StemIndex::block, 2, 3), 2}}, lanes};
         }},
        {"lanes alone",
         [] (const Settings& s)
         {
             auto lanes = s.lanes;
             lanes.set (Lane::cc, 1, 31, 64);
             return Change{{}, lanes};
         }},
    };
    for (const auto& c : cases)
    {
        LarkspurAudioProcessor p (isolatedOptions());
        const EditorModel model (p);
        // The starting state is set before the history and the host log exist, so none of it is
        // recorded as part of the edit.
        applyAsOneGesture (p, Settings().editsTo (distinctSettings()));
        p.setLanes (distinctLanes());
        const auto before = model.settings();
        const auto change = c.change (before);
        auto expected = before;
        expected.apply (change.edits);
        if (change.lanes)
            expected.lanes = *change.lanes;
        ASSERT_TRUE (expected != before) << c.name;

        EditHistory history (p);
        ChangeCounter layout (p.gridLayoutChanged);
        layout.reset();
        HostGestureLog host (p);
        if (change.lanes)
            model.apply (change.edits, *change.lanes);
        else
            model.apply (change.edits);

        EXPECT_EQ (layout.deliveredCount(), 1) << c.name;
        EXPECT_EQ (history.getNumUndoSteps(), 1) << c.name;
        // In the log, B is a gesture's begin and E its end: a single B at the front and an E at
        // the back mean the changes lie inside one gesture.
        for (const auto& edit : change.edits)
        {
            const auto& seen = host.events[edit.index];
            EXPECT_EQ (seen.front(), 'B') << c.name << " " << edit.index;
            EXPECT_EQ (seen.back(), 'E') << c.name << " " << edit.index;
            EXPECT_EQ (std::count (seen.begin(), seen.end(), 'B'), 1) << c.name << " " << seen;
        }
        if (change.edits.empty())
        {
            EXPECT_EQ (host.sequence(), "") << c.name << ": the host hears no gesture";
        }
        EXPECT_TRUE (model.settings() == expected) << c.name;

        // An undo sets the parameters and the lanes back together: one gesture on each
        // parameter it sets, none on the others.
        const HostGestureLog undoing (p);
        EXPECT_TRUE (history.undo()) << c.name;
        EXPECT_TRUE (model.settings() == before) << c.name << ": undone";
        // The undo's own log is empty exactly when going back needs no parameter edits, as in the
        // case that changes lanes alone.
        EXPECT_EQ (undoing.events.empty(), expected.editsTo (before).empty()) << c.name;
        for (const auto& [index, seen] : undoing.events)
        {
            EXPECT_EQ (seen.front(), 'B') << c.name << ": undone, " << index;
            EXPECT_EQ (seen.back(), 'E') << c.name << ": undone, " << index;
            EXPECT_EQ (std::count (seen.begin(), seen.end(), 'B'), 1)
                << c.name << ": undone, " << seen;
        }
        EXPECT_TRUE (history.redo()) << c.name;
        EXPECT_TRUE (model.settings() == expected) << c.name << ": redone";
    }
}

TEST (Model, ALaneValueIsOneUndoStepAndADragThroughManyValuesIsOne)
{
    const struct
    {
        const char* name;
        std::function<void (const EditorModel&)> perform;
        StepLanes expected; // from the default lanes
    } cases[] = {
        {"one value", [] (const EditorModel& m) { m.setLaneValue (Lane::pitch, 1, 2, 7); },
         []
         {
             StepLanes l;
             l.set (Lane::pitch, 1, 2, 7);
             return l;
         }()},
        {"out of range, limited to it",
         [] (const EditorModel& m) { m.setLaneValue (Lane::ratchet, 4, 31, 99); },
         []
         {
             StepLanes l;
             l.set (Lane::ratchet, 4, 31, 8);
             return l;
         }()},
        {"a drag through many values",
         [] (const EditorModel& m)
         {
             const auto drag = m.beginLaneEdit();
             // The values rise to 80 and come back to 60; the last one has to stay, and a single
             // undo skips the ones between.
             for (const int v : {5, 20, 35, 80, 60})
                 m.setLaneValue (Lane::chance, 0, 9, v);
         },
         []
         {
             StepLanes l;
             l.set (Lane::chance, 0, 9, 60);
             return l;
         }()},
        {"a drag over several steps, ended early",
         [] (const EditorModel& m)
         {
             // Calling end() closes the edit before the scope does, so the second call and the
             // destructor find it already closed and must add no further step.
             auto drag = m.beginLaneEdit();
             for (int s = 0; s < 4; ++s)
                 m.setLaneValue (Lane::nudge, 3, s, -10 * s);
             drag.end();
             drag.end(); // ending twice ends once
         },
         []
         {
             StepLanes l;
             // Starts at 1 because step 0 was set to -10 * 0 = 0, which is its default.
             for (int s = 1; s < 4; ++s)
                 l.set (Lane::nudge, 3, s, -10 * s);
             return l;
         }()},
    };
    for (const auto& c : cases)
    {
        LarkspurAudioProcessor p (isolatedOptions());
        const EditorModel model (p);
        EditHistory history (p);
        HostGestureLog host (p);
        c.perform (model);

        EXPECT_TRUE (model.lanes() == c.expected) << c.name;
        EXPECT_EQ (history.getNumUndoSteps(), 1) << c.name;
        EXPECT_EQ (host.sequence(), "") << c.name << ": lanes are no host parameters";
        EXPECT_TRUE (history.undo()) << c.name;
        // The lanes began at their defaults, so this also shows that no value from the middle of a
        // drag is left behind.
        EXPECT_TRUE (model.lanes().isDefault()) << c.name << ": undone";
        EXPECT_TRUE (history.redo()) << c.name;
        EXPECT_TRUE (model.lanes() == c.expected) << c.name << ": redone";
    }
}

TEST (Model, ALaneEditThatChangesNothingIsNoStepAndNoUndoWhileOneIsOpen)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const EditorModel model (p);
    EditHistory history (p);
    model.setLaneValue (Lane::cc, 0, 0, -1); // already none
    model.apply ({}, model.lanes());
    EXPECT_EQ (history.getNumUndoSteps(), 0);

    // Gives the history a step before the drag starts, so the undo below is refused because of the
    // open drag and not for lack of a step.
    model.setLaneValue (Lane::pitch, 0, 0, 3);
    {
        const auto drag = model.beginLaneEdit();
        model.setLaneValue (Lane::pitch, 0, 0, 5);
        EXPECT_FALSE (history.undo()) << "an undo in the middle of a drag";
        EXPECT_EQ (model.laneValue (Lane::pitch, 0, 0), 5);
    }
    // One step for the value 3 and one for the finished drag, so the undo goes from 5 to 3 and not
    // to 0.
    EXPECT_EQ (history.getNumUndoSteps(), 2);
    EXPECT_TRUE (history.undo());
    EXPECT_EQ (model.laneValue (Lane::pitch, 0, 0), 3);
}

TEST (Model, EditsInsideAHeldGestureOpenNoneOfTheirOwn)
{
    LarkspurAudioProcessor p (isolatedOptions());
    const EditorModel model (p);
    EditHistory history (p);
    HostGestureLog host (p);
    {
        // The edits given here name the parameters to hold; their value 0 is not written. Passing
        // true to apply() inside keeps it from opening gestures of its own. The log therefore
        // shows BCCCE: one begin, three changes for 5, 12 and -4, one end.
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
    // Compared for equality, so both mistakes show: a parameter the reset should keep but sets,
    // and one it should set but leaves out.
    forEachParameter (
        [&] (const ParameterRef& ref)
        { EXPECT_EQ (reset[(size_t)ref.index], !ref.row.keptByReset()) << ref.id(); });
    EXPECT_FALSE (reset[(size_t)parameterIndex (StemIndex::fill)]) << "fill is held, not set";
    Settings changed = distinctSettings();
    changed.apply (edits);
    EXPECT_EQ (changed.valueOf (StemIndex::block, 2, 3), 0);
    EXPECT_EQ (changed.valueOf (StemIndex::gridMidiRoute, 2), 12);
}
