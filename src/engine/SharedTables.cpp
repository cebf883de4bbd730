/*
 * Generates the unit names once for each of two containers, so an index means the same unit in
 * both.
 */
#include "engine/SharedTables.h"

static std::vector<juce::String> makeUnitNames()
{
    static constexpr const char* suffixes[] = {"nd", "n", "nt"};
    std::vector<juce::String> names;
    // For example, i = 7 gives 1 << 2 = 4 and suffix 1, hence "4n".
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
