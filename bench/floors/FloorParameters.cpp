// The floor with Larkspur's parameters: the table is generated from the engine at build time
// (ParameterTable.cpp), so the identifiers, kinds, ranges and defaults are Larkspur's own.

#include "FloorProcessor.h"

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout larkspurLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto addInt = [&layout] (const char* id, int min, int max, int def)
    {
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID{id, 1}, id, min,
                                                               max, def));
    };
    auto addChoice = [&layout] (const char* id, const juce::StringArray& choices, int def)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{id, 1}, id,
                                                                  choices, def));
    };
    auto addBool = [&layout] (const char* id, bool def) {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, 1}, id, def));
    };
#include "LarkspurParameterTable.inc"
    return layout;
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FloorProcessor (larkspurLayout());
}
