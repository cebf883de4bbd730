#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

// The constant vocabulary shared by the engine, the preset code and the editor (whose own
// colours and captions are in editor/EditorTheme.h).
// Built once during static initialisation and never modified.

/** Parameter identifier stems. Code refers to them by index, so the order is fixed. */
extern const juce::StringArray valueTreeNames;

namespace StemIndex
{
static constexpr int block = 0;
static constexpr int speed = 1;
static constexpr int dur = 2;
static constexpr int gridNum = 3;
static constexpr int octave = 4;
static constexpr int vel = 5;
static constexpr int globalRestncBar = 6;
static constexpr int globalInOrFixedVel = 7;
static constexpr int inBuiltSynth = 8;
static constexpr int sortedOrFirstEmptySelect = 9;
static constexpr int event = 10;
static constexpr int shuffle = 11;
static constexpr int gridShuffle = 12;
static constexpr int gridDelay = 13;
static constexpr int velGridButton = 14;
static constexpr int gridMidiRoute = 15;
static constexpr int channon = 16;
static constexpr int latch = 17;
static constexpr int mute = 18;
static constexpr int freeRun = 19;
} // namespace StemIndex

/** The 24 note-length unit names: k = i / 3 picks 1/2^k, i % 3 picks dotted, plain, triplet. */
extern const std::vector<juce::String> myNotetUnit;
extern const juce::StringArray myNotetUnitSA;

namespace Larkspur
{
static constexpr int numGrids = 5;
static constexpr int numSteps = 32;
static constexpr int numUnits = 24;
static constexpr int paramsPerGrid = 2 * numSteps + 9; // 73
// The parameters of the first release keep their places; those added since (latch, the five
// mutes and free running) follow them.
static constexpr int numFirstParameters = numGrids * paramsPerGrid + 6;     // 371
static constexpr int numParameters = numFirstParameters + 1 + numGrids + 1; // 378

/** "block" + g + s, "Speed" + g or a bare global stem. */
juce::String stepParamId (int stemIndex, int grid, int step);
juce::String gridParamId (int stemIndex, int grid);
juce::String globalParamId (int stemIndex);
} // namespace Larkspur
