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
                                       "channon"};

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

// Written out rather than computed from juce::Colours so that the table does not
// depend on the order in which static objects of other translation units are built.
const std::array<juce::Colour, 5> colourarray{juce::Colour (0xFFB60000), juce::Colour (0xFF66AA66),
                                              juce::Colour (0xFFB6B600), juce::Colour (0xFFB600B6),
                                              juce::Colour (0xFF7B9AA4)};

const std::array<std::string, 12> midiNotes{"C",  "C#", "D",  "D#", "E",  "F",
                                            "F#", "G",  "G#", "A",  "A#", "B"};

const juce::Colour myTextLabelColour (0xFFF5DEB3);

const std::vector<std::string> topLabel{"midi in", "Octave",   "G R I D S", "#Grid",
                                        "Speed",   "Duration", "Vel",       "Event",
                                        "Shuffle", "Delay",    "Chan",      "Note Satellite"};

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
