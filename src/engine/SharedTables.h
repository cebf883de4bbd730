#pragma once

#include "engine/ParameterSchema.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The constant vocabulary shared by the engine, the preset code and the editor (whose own
// colours and captions are in editor/EditorTheme.h): the parameter schema and what is made
// from it. Built once during static initialisation and never modified.

/** Parameter identifier stems, by StemIndex: the schema's identifier texts. */
extern const juce::StringArray valueTreeNames;

/** The 24 note-length unit names: k = i / 3 picks 1/2^k, i % 3 picks dotted, plain, triplet. */
extern const std::vector<juce::String> myNotetUnit;
extern const juce::StringArray myNotetUnitSA;

namespace Larkspur
{
/** "block" + g + s, "Speed" + g or a bare global stem. */
juce::String stepParamId (int stemIndex, int grid, int step);
juce::String gridParamId (int stemIndex, int grid);
juce::String globalParamId (int stemIndex);
} // namespace Larkspur
