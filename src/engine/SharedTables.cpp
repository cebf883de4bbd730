#include "engine/SharedTables.h"

const juce::StringArray valueTreeNames = []
{
    juce::StringArray names;
    for (const auto& row : Larkspur::parameterStems)
        names.add (row.identifier);
    return names;
}();

static std::vector<juce::String> makeUnitNames()
{
    static constexpr const char* suffixes[] = {"nd", "n", "nt"};
    std::vector<juce::String> names;
    for (int i = 0; i < Larkspur::numUnits; ++i)
        names.push_back (juce::String (1 << (i / 3)) + suffixes[i % 3]);
    return names;
}

const std::vector<juce::String> myNotetUnit = makeUnitNames();

const juce::StringArray myNotetUnitSA = []
{
    juce::StringArray names;
    for (const auto& name : makeUnitNames())
        names.add (name);
    return names;
}();

namespace Larkspur
{
// Made from the schema's own text rather than valueTreeNames, so that identifiers are right
// even for code that runs during static initialisation.
juce::String stepParamId (int stemIndex, int grid, int step)
{
    return juce::String (stemRow (stemIndex).identifier) + juce::String (grid) +
           juce::String (step);
}

juce::String gridParamId (int stemIndex, int grid)
{
    return juce::String (stemRow (stemIndex).identifier) + juce::String (grid);
}

juce::String globalParamId (int stemIndex)
{
    return stemRow (stemIndex).identifier;
}
} // namespace Larkspur
