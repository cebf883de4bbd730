/*
 * Checks the settings as one value: defaults, access by row, grid and step, edit lists and
 * equality. An edit pairs a flat parameter index with its new value, so applying the list that
 * editsTo gives for a target brings the parameters to that target. Each test builds its own
 * Settings and relies on no other test.
 */
#include "model/Settings.h"

#include <gtest/gtest.h>

using namespace Larkspur;

TEST (Settings, StartAtEveryDefaultWithNoPortAndTheDefaultSize)
{
    const Settings s;
    forEachParameter ([&s] (const ParameterRef& ref)
                      { EXPECT_EQ (s[ref], ref.defaultValue()) << ref.id(); });
    // A grid's channel is its own: the default plus the grid's number.
    EXPECT_EQ (s.valueOf (StemIndex::gridMidiRoute, 3), 13);
    EXPECT_TRUE (s.midiPortName.isEmpty());
    EXPECT_EQ (s.editorScale, Settings::defaultEditorScale);
}

TEST (Settings, ValueOfTakesAGridOrStepOutOfRangeAsTheNearest)
{
    Settings s;
    // valueOf gives a reference, so this writes the last slot, which the read beyond both ends
    // must then find.
    s.valueOf (StemIndex::block, numGrids - 1, numSteps - 1) = 2;
    EXPECT_EQ (s.valueOf (StemIndex::block, numGrids + 4, numSteps + 9), 2);
    s.valueOf (StemIndex::vel, 0) = 7;
    EXPECT_EQ (s.valueOf (StemIndex::vel, -3), 7);
    // A global row ignores the grid and step it is given.
    s.valueOf (StemIndex::shuffle) = 40;
    EXPECT_EQ (s.valueOf (StemIndex::shuffle, 2, 5), 40);
    EXPECT_EQ (s.values[(size_t)parameterIndex (StemIndex::shuffle)], 40);
}

TEST (Settings, EditsToAnotherMakeItEqualAndNameOnlyTheDifferences)
{
    const Settings from;
    Settings to;
    to.valueOf (StemIndex::block, 1, 4) = 1;
    to.valueOf (StemIndex::freeRun) = 1;

    const auto edits = from.editsTo (to);
    // Stops the test on another count, as the indexing below needs two edits.
    ASSERT_EQ (edits.size(), 2u);
    // In layout order: the step of grid 2 comes before the rows added later.
    EXPECT_EQ (edits[0], (SettingEdit{parameterIndex (StemIndex::block, 1, 4), 1}));
    EXPECT_EQ (edits[1], (SettingEdit{parameterIndex (StemIndex::freeRun), 1}));

    Settings applied = from;
    applied.apply (edits);
    EXPECT_EQ (applied, to);
    EXPECT_TRUE (to.editsTo (to).empty());
}

TEST (Settings, EditsOutsideTheLayoutAreIgnored)
{
    Settings s;
    const Settings before = s;
    // Valid indexes run from 0 to numParameters - 1; these are the nearest ones outside.
    s.apply ({{-1, 5}, {numParameters, 5}});
    EXPECT_EQ (s, before);
}

TEST (Settings, EqualityCoversTheSettingsThatAreNoParameters)
{
    Settings a, b;
    b.midiPortName = "Port 1";
    EXPECT_NE (a, b);
    // Takes the port name back, so that only the scale differs below.
    b = a;
    b.editorScale = 1.5f;
    EXPECT_NE (a, b);
}
