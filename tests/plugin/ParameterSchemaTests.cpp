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

TEST (ParameterSchema, StemNamesAreTheRowsInTheirOrder)
{
    ASSERT_EQ (valueTreeNames.size(), (int)parameterStems.size());
    for (const auto& row : parameterStems)
    {
        EXPECT_EQ (valueTreeNames[row.stem], juce::String (row.identifier));
        EXPECT_EQ (stemNamed (row.identifier), row.stem);
        EXPECT_LE (row.minimum, row.defaultValue) << row.identifier;
        EXPECT_GE (row.maximum, row.defaultValue) << row.identifier;
    }
    EXPECT_EQ (valueTreeNames[StemIndex::gridShuffle], "gridshuffle");
    EXPECT_EQ (valueTreeNames[StemIndex::globalRestncBar], "GlobalRestncBar");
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
