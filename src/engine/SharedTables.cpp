#include "engine/SharedTables.h"

const juce::StringArray valueTreeNames{"block",
                                       "Speed",
                                       "Dur",
                                       "GridNum",
                                       "Octave",
                                       "Vel",
                                       "GlobalRestncBar",
                                       "GlobalInOrFixedVel",
                                       "inBuiltSynth",
                                       "sortedOrFirstEmptySelect",
                                       "Event",
                                       "Shuffle",
                                       "gridshuffle",
                                       "griddelay",
                                       "velGridButton",
                                       "gridMidiRoute",
                                       "channon",
                                       "latch",
                                       "mute",
                                       "freeRun"};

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
juce::String stepParamId (int stemIndex, int grid, int step)
{
    return valueTreeNames[stemIndex] + juce::String (grid) + juce::String (step);
}

juce::String gridParamId (int stemIndex, int grid)
{
    return valueTreeNames[stemIndex] + juce::String (grid);
}

juce::String globalParamId (int stemIndex)
{
    return valueTreeNames[stemIndex];
}
} // namespace Larkspur
