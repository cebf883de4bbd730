#pragma once

#include "model/ParameterSchema.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The note-length names shared by the plug-in, the preset code and the editor (whose own
// colours and captions are in editor/EditorTheme.h). Built once during static initialisation
// and never modified.

/** The 24 note-length unit names: k = i / 3 picks 1/2^k, i % 3 picks dotted, plain, triplet. */
extern const std::vector<juce::String> myNotetUnit;
extern const juce::StringArray myNotetUnitSA;
