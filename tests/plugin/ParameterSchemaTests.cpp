#include "engine/SharedTables.h"
#include "presets/LarkspurProgram.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace Larkspur;

// Everything is made from the one list of rows: the walk over all parameters, the index
// arithmetic the engine uses, the identifier texts and a program's values must agree.
TEST (ParameterSchema, TheWalkAndTheIndexArithmeticAgreeOnEveryParameter)
{
    int expectedIndex = 0;
    std::set<juce::String> ids;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            EXPECT_EQ (ref.index, expectedIndex++) << ref.id();
            EXPECT_EQ (parameterIndex (ref.row.stem, ref.grid, ref.step), ref.index) << ref.id();
            EXPECT_TRUE (ids.insert (ref.id()).second) << ref.id() << " twice";
        });
    EXPECT_EQ (expectedIndex, numParameters);
}

// A host's automation list shows the names alone: two alike would be two lanes no one can tell
// apart. Code names, too, name one row each.
TEST (ParameterSchema, EveryParameterHasANameOfItsOwnAndEveryRowACodeName)
{
    std::set<juce::String> names;
    forEachParameter ([&] (const ParameterRef& ref)
                      { EXPECT_TRUE (names.insert (ref.displayName()).second) << ref.id(); });
    EXPECT_EQ (names.count (""), 0u);

    std::set<juce::String> codeNames;
    for (const auto& row : parameterStems)
    {
        EXPECT_TRUE (juce::String (row.codeName)
                         .containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"))
            << row.identifier;
        EXPECT_TRUE (codeNames.insert (row.codeName).second) << row.identifier;
    }
}

// Hosts and saved projects know the parameters by these identifiers, in this order. Those of
// 2.3.0 are held by the fixtures of that version (SavedFormats); the ones added since are
// frozen here, so that renaming one fails before a project saved with it loses the setting.
TEST (ParameterSchema, TheIdentifiersAddedSince230AreFrozen)
{
    const juce::StringArray frozen{"latch",      "mute0",       "mute1",
                                   "mute2",      "mute3",       "mute4",
                                   "freeRun",    "fill",        "direction0",
                                   "direction1", "direction2",  "direction3",
                                   "direction4", "ccNumber0",   "ccNumber1",
                                   "ccNumber2",  "ccNumber3",   "ccNumber4",
                                   "scene",      "sceneChange", "programChangeScenes",
                                   "sceneChain"};
    juce::StringArray added;
    forEachParameter (
        [&] (const ParameterRef& ref)
        {
            if (ref.index >= numFirstParameters)
                added.add (ref.id());
        });
    EXPECT_EQ (added, frozen);
}

// A default outside the range would be clamped by the framework, so that a fresh instance and
// Reset (which reads the rows) would disagree on the value.
TEST (ParameterSchema, DefaultsLieWithinTheRange)
{
    for (const auto& row : parameterStems)
    {
        EXPECT_LE (row.minimum, row.defaultValue) << row.identifier;
        EXPECT_GE (row.maximum, row.defaultValue) << row.identifier;
    }
}

// A program holds one value per parameter: each is reached by its stem, grid and step, by its
// reference, and by its index alike, and two programs differ wherever one value does.
TEST (ParameterSchema, AProgramHoldsOneValuePerParameter)
{
    LarkspurProgram program;
    forEachParameter ([&program] (const ParameterRef& ref)
                      { program.valueOf (ref.row.stem, ref.grid, ref.step) = ref.index + 1; });
    for (int i = 0; i < numParameters; ++i)
        ASSERT_EQ (program.values[(size_t)i], i + 1);

    forEachParameter (
        [&program] (const ParameterRef& ref)
        {
            auto changed = program;
            changed[ref] = 0;
            EXPECT_NE (changed, program) << ref.id();
        });
    auto renamed = program;
    renamed.name = "other";
    EXPECT_NE (renamed, program);
}
} // namespace
