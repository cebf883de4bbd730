#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <string_view>

namespace Larkspur
{
static constexpr int numGrids = 5;
static constexpr int numSteps = 32;
static constexpr int numUnits = 24;

/** Where a stem's parameters live: one per step of each grid, one per grid, or one in all. */
enum class Scope
{
    step,
    grid,
    global
};

/** How a stem's values are shown and stored. */
enum class Kind
{
    integer, // a stepped number
    unit,    // one of the 24 note-length units, by index
    toggle,  // off or on
    choice   // one of the row's own texts (ParameterStem::choices), by index from 0
};

/** The rules a row may combine, besides its range and default. */
namespace Rule
{
static constexpr unsigned none = 0;
// The grid's number is added to the default and to the missing-key value (each grid sends on
// its own channel).
static constexpr unsigned plusGridNumber = 1u << 0;
// The step and note tables are computed from it.
static constexpr unsigned shapesStepTables = 1u << 1;
// Reset leaves it as it is.
static constexpr unsigned keptByReset = 1u << 2;
// A grid row's copy, paste and clear leave it with its grid.
static constexpr unsigned staysWithGrid = 1u << 3;
// Added after the first release: its parameters follow every parameter of the first release,
// so that those keep the indices hosts and saved automation know them by.
static constexpr unsigned addedLater = 1u << 4;
// Applying a program leaves it as it is: it says how the grids follow the host, which a
// performer sets for the evening, not what they play.
static constexpr unsigned keptByProgram = 1u << 5;
// A scene leaves it as it is: it says where the notes go or how the performer plays, not what
// the pattern is, so a scene change never moves notes to another channel or instrument.
static constexpr unsigned keptByScene = 1u << 6;
} // namespace Rule

/** One parameter stem: everything the code knows of its parameters. The parameter layout,
    the live values, the step-table listeners, programs, the preset file and Reset are all made
    from these rows. */
struct ParameterStem
{
    const char* identifier; // "block" + g + s, "Speed" + g, or the bare text of a global one
    // What hosts show, after "Grid 2 " or "Grid 2 Step 5 " for a grid or a step row (a step's
    // own state is the bare "Grid 2 Step 5"): the editor's captions, spelled out.
    const char* displayName;
    const char* codeName; // what the value is, for code and tools: the identifiers are frozen
    Scope scope;
    Kind kind;
    int minimum, maximum;
    int defaultValue;
    // A preset file without the key means this value (the file format's own rule, which is
    // not always the default).
    int missingKeyValue;
    unsigned rules = Rule::none;
    // A choice's texts, "|" between them, one per value from the minimum (0) to the maximum.
    const char* choices = "";
    int stem = -1; // the row's place in the schema (StemIndex), filled in by parameterStems

    constexpr bool has (unsigned rule) const { return (rules & rule) != 0; }
    constexpr bool plusGridNumber() const { return has (Rule::plusGridNumber); }
    constexpr bool shapesStepTables() const { return has (Rule::shapesStepTables); }
    constexpr bool keptByReset() const { return has (Rule::keptByReset); }
    constexpr bool addedLater() const { return has (Rule::addedLater); }
    constexpr bool keptByProgram() const { return has (Rule::keptByProgram); }
    /** Part of the pattern a scene holds: what a scene change sets. */
    constexpr bool inScene() const { return !has (Rule::keptByScene); }
};

namespace detail
{
using namespace Rule;

// THE list of parameters: a parameter is declared here and nowhere else. Code refers to a row by
// its place (StemIndex), and hosts know the parameters by the layout made from this order, so a
// new row goes at the end, with Rule::addedLater, and rows are never reordered or removed.
// The layout: per grid, each step's step rows, then the grid's own rows; after all grids, the
// global rows; then the rows added later, in this order (a grid row's five in grid order).
// clang-format off
inline constexpr ParameterStem declaredStems[] = {
    // identifier              display name     code name          scope          kind           min  max  default missing  rules
    {"block",                   "",              "stepState",       Scope::step,   Kind::integer,   0,   2,   0,      0,     shapesStepTables},
    {"Speed",                   "Speed",         "stepLength",      Scope::grid,   Kind::unit,      0, numUnits - 1, 13, 0,  shapesStepTables},
    {"Dur",                     "Duration",      "noteLength",      Scope::grid,   Kind::unit,      0, numUnits - 1, 13, 0,  shapesStepTables},
    {"GridNum",                 "Steps",         "stepCount",       Scope::grid,   Kind::integer,   2,  32,  16,      0,     shapesStepTables},
    {"Octave",                  "Octave",        "octave",          Scope::grid,   Kind::integer,  -2,   2,   0,      0,     none},
    {"Vel",                     "Velocity",      "velocityScale",   Scope::grid,   Kind::integer,   0, 127,  90,      0,     none},
    {"GlobalRestncBar",         "Resync Bar",    "resyncBars",      Scope::global, Kind::integer,   1,  32,   1,      0,     none},
    {"GlobalInOrFixedVel",      "Velocity Mode", "keyVelocity",     Scope::global, Kind::toggle,    0,   1,   0,      0,     keptByScene},
    // The synth is how the user listens, not part of the pattern.
    {"inBuiltSynth",            "Built-in Synth", "builtInSynth",    Scope::global, Kind::toggle,    0,   1,   0,      0,     keptByReset | keptByScene},
    {"sortedOrFirstEmptySelect", "Key Order",     "firstInKeyOrder", Scope::global, Kind::toggle,    0,   1,   0,      0,     keptByScene},
    {"Event",                   "Event",         "chance",          Scope::grid,   Kind::integer,   1, 100,  50,      0,     none},
    {"Shuffle",                 "Shuffle",       "shuffle",         Scope::global, Kind::integer, -75,  75,   0,      0,     shapesStepTables},
    {"gridshuffle",             "Shuffle",       "gridShuffle",     Scope::grid,   Kind::integer, -75,  75,   0,      0,     shapesStepTables},
    {"griddelay",               "Delay",         "gridDelay",       Scope::grid,   Kind::integer, -99,  99,   0,      0,     shapesStepTables},
    {"velGridButton",           "Velocity",      "stepVelocity",    Scope::step,   Kind::integer,   0, 127, 100,     90,     none},
    {"gridMidiRoute",           "Channel",       "channel",         Scope::grid,   Kind::integer,   1,  16,  10,     10,     plusGridNumber | staysWithGrid | keptByScene},
    {"channon",                 "Port Output",   "sendToPort",      Scope::global, Kind::toggle,    0,   1,   0,      0,     keptByScene},
    // Added later: all off by default, so that anything saved before them plays as it did.
    {"latch",                   "Latch",         "latch",           Scope::global, Kind::toggle,    0,   1,   0,      0,     addedLater | keptByScene},
    {"mute",                    "Mute",          "mute",            Scope::grid,   Kind::toggle,    0,   1,   0,      0,     addedLater},
    // How the grids follow the host, not part of the pattern: Reset leaves it, like the synth,
    // and so does a program (whose file may be older than the switch and lack it).
    {"freeRun",                 "Free Running",  "freeRun",         Scope::global, Kind::toggle,    0,   1,   0,      0,     addedLater | keptByReset | keptByProgram | keptByScene},
    // Held by the performer for a moment, never part of a pattern: neither Reset nor a program
    // (saved, perhaps, while it was held) may switch it.
    {"fill",                    "Fill",          "fill",            Scope::global, Kind::toggle,    0,   1,   0,      0,     addedLater | keptByReset | keptByProgram | keptByScene},
    // Forward, reverse, pendulum, random: part of the pattern, like the steps it orders.
    {"direction",               "Direction",     "direction",       Scope::grid,   Kind::choice,    0,   3,   0,      0,     addedLater, "forward|reverse|pendulum|random"},
    // The controller the grid's CC lane sends; like the channel, it says where the grid's output
    // goes, so it stays with its grid.
    {"ccNumber",                "CC Number",     "ccNumber",        Scope::grid,   Kind::integer,   0, 119,  74,     74,     addedLater | staysWithGrid | keptByScene},
    // Scenes: which of the eight patterns plays, and how a change of it waits for the music.
    // None of them is part of a pattern, nor of a program; Reset leaves them.
    {"scene",                   "Scene",         "scene",           Scope::global, Kind::choice,    0,   7,   0,      0,     addedLater | keptByReset | keptByProgram | keptByScene, "A|B|C|D|E|F|G|H"},
    {"sceneChange",             "Scene change",  "sceneChange",     Scope::global, Kind::choice,    0,   2,   0,      0,     addedLater | keptByReset | keptByProgram | keptByScene, "resync|bar|now"},
    {"programChangeScenes",     "Program change switches scenes", "programChangeScenes", Scope::global, Kind::toggle, 0, 1, 1, 1, addedLater | keptByReset | keptByProgram | keptByScene},
    {"sceneChain",              "Chain",         "sceneChain",      Scope::global, Kind::toggle,    0,   1,   0,      0,     addedLater | keptByReset | keptByProgram | keptByScene},
};
// clang-format on

inline constexpr int numStems = (int)std::size (declaredStems);

constexpr std::array<ParameterStem, numStems> numberedStems()
{
    std::array<ParameterStem, numStems> rows{};
    for (int i = 0; i < numStems; ++i)
    {
        rows[(size_t)i] = declaredStems[i];
        rows[(size_t)i].stem = i;
    }
    return rows;
}

/** How many parameters a row makes. */
constexpr int parametersOf (const ParameterStem& row)
{
    switch (row.scope)
    {
    case Scope::step:
        return numGrids * numSteps;
    case Scope::grid:
        return numGrids;
    case Scope::global:
    default:
        return 1;
    }
}
} // namespace detail

/** Every row in schema order, each with its place (stem) filled in. */
inline constexpr std::array<ParameterStem, detail::numStems> parameterStems =
    detail::numberedStems();

/** The stem of an identifier text; a name no row has does not compile where a constant is
    needed. */
constexpr int stemNamed (std::string_view identifier)
{
    for (const auto& row : parameterStems)
        if (identifier == row.identifier)
            return row.stem;
    throw "no parameter stem has this identifier";
}

/** The row of a stem. */
constexpr const ParameterStem& stemRow (int stem)
{
    return parameterStems[(size_t)stem];
}

/** A choice row's texts, in value order; empty for other kinds. */
juce::StringArray choiceTexts (const ParameterStem& row);

/** Parameter identifiers: "block" + g + s, "Speed" + g or a bare global stem. */
juce::String stepParamId (int stemIndex, int grid, int step);
juce::String gridParamId (int stemIndex, int grid);
juce::String globalParamId (int stemIndex);

namespace detail
{
constexpr int firstReleaseRowsIn (Scope scope)
{
    int n = 0;
    for (const auto& row : parameterStems)
        n += !row.addedLater() && row.scope == scope ? 1 : 0;
    return n;
}

constexpr int stepRows = firstReleaseRowsIn (Scope::step);
constexpr int perGrid = stepRows * numSteps + firstReleaseRowsIn (Scope::grid);

/** The place of a first-release stem among the first-release rows of its scope. */
constexpr int placeInScope (int stem)
{
    int place = 0;
    for (int i = 0; i < stem; ++i)
        place += !parameterStems[(size_t)i].addedLater() &&
                         parameterStems[(size_t)i].scope == stemRow (stem).scope
                     ? 1
                     : 0;
    return place;
}
} // namespace detail

static constexpr int paramsPerGrid = detail::perGrid; // of the first release: 73
// The parameters of the first release keep their places; those added since follow them.
static constexpr int numFirstParameters =
    numGrids * paramsPerGrid + detail::firstReleaseRowsIn (Scope::global); // 371

namespace detail
{
/** The index of an added stem's first parameter. */
constexpr int firstIndexOfAdded (int stem)
{
    int index = numFirstParameters;
    for (int i = 0; i < stem; ++i)
        if (parameterStems[(size_t)i].addedLater())
            index += parametersOf (parameterStems[(size_t)i]);
    return index;
}

constexpr int countParameters()
{
    int n = 0;
    for (const auto& row : parameterStems)
        n += parametersOf (row);
    return n;
}
} // namespace detail

static constexpr int numParameters = detail::countParameters(); // 393

namespace detail
{
/** Where a stem's parameters lie: the first one's index, and how far apart the grids' and the
    steps' lie (0 where the scope has none). */
struct Placement
{
    int first = 0, perGrid = 0, perStep = 0;
};

constexpr Placement placementOf (int stem)
{
    const auto& row = stemRow (stem);
    if (row.addedLater())
        return {firstIndexOfAdded (stem),
                row.scope == Scope::step   ? numSteps
                : row.scope == Scope::grid ? 1
                                           : 0,
                row.scope == Scope::step ? 1 : 0};

    const int place = placeInScope (stem);
    switch (row.scope)
    {
    case Scope::step:
        return {place, perGrid, stepRows};
    case Scope::grid:
        return {numSteps * stepRows + place, perGrid, 0};
    case Scope::global:
    default:
        return {numGrids * perGrid + place, 0, 0};
    }
}

constexpr std::array<Placement, numStems> placements()
{
    std::array<Placement, numStems> all{};
    for (int stem = 0; stem < numStems; ++stem)
        all[(size_t)stem] = placementOf (stem);
    return all;
}

// Made once, at compile time: finding a parameter while playing is a lookup and two products,
// whatever the grid and step.
inline constexpr auto stemPlacements = placements();
} // namespace detail

/** A parameter's place in the layout (its index for hosts); computed at compile time where
    the stem is a constant. */
constexpr int parameterIndex (int stem, int grid = -1, int step = -1)
{
    const auto& at = detail::stemPlacements[(size_t)stem];
    return at.first + grid * at.perGrid + step * at.perStep; // a scope's missing -1 counts 0
}

/** One parameter: its row, grid and step (-1 where the scope has none), and its index. */
struct ParameterRef
{
    const ParameterStem& row;
    int grid = -1;
    int step = -1;
    int index = 0; // its place in the layout

    juce::String id() const;
    /** The name hosts list it by: "Grid 1 Step 1", "Grid 1 Step 1 Velocity", "Grid 2 Speed",
        "Shuffle" (grids and steps counted from 1, as the editor shows them). */
    juce::String displayName() const;
    int defaultValue() const { return row.defaultValue + (row.plusGridNumber() ? grid : 0); }
    int missingKeyValue() const { return row.missingKeyValue + (row.plusGridNumber() ? grid : 0); }
    /** The plain value a host's normalised one (0 to 1, limited to it) stands for: every
        parameter takes whole numbers over its range. */
    int plainFromNormalised (float normalised) const
    {
        const auto span = (float)(row.maximum - row.minimum);
        return row.minimum + juce::roundToInt (juce::jlimit (0.0f, 1.0f, normalised) * span);
    }
};

/** A switch's raw value read as off or on, as the host's bool parameter reads it: on from one
    half up. */
constexpr bool switchedOn (float value)
{
    return value >= 0.5f;
}

/** Every parameter, in layout order. */
template <typename Function>
void forEachParameter (Function&& use)
{
    int index = 0;
    auto visit = [&use, &index] (const ParameterStem& row, int grid, int step) {
        use (ParameterRef{row, grid, step, index++});
    };

    for (int g = 0; g < numGrids; ++g)
    {
        for (int s = 0; s < numSteps; ++s)
            for (const auto& row : parameterStems)
                if (!row.addedLater() && row.scope == Scope::step)
                    visit (row, g, s);
        for (const auto& row : parameterStems)
            if (!row.addedLater() && row.scope == Scope::grid)
                visit (row, g, -1);
    }
    for (const auto& row : parameterStems)
        if (!row.addedLater() && row.scope == Scope::global)
            visit (row, -1, -1);

    for (const auto& row : parameterStems)
    {
        if (!row.addedLater())
            continue;
        if (row.scope == Scope::global)
            visit (row, -1, -1);
        else
            for (int g = 0; g < numGrids; ++g)
                if (row.scope == Scope::grid)
                    visit (row, g, -1);
                else
                    for (int s = 0; s < numSteps; ++s)
                        visit (row, g, s);
    }
}
} // namespace Larkspur

/** Parameter identifier stems, by StemIndex: the schema's identifier texts. */
extern const juce::StringArray valueTreeNames;

/** Names for the stems code refers to by name: each is the place of its row in the schema,
    looked up by identifier text at compile time. */
namespace StemIndex
{
static constexpr int block = Larkspur::stemNamed ("block");
static constexpr int speed = Larkspur::stemNamed ("Speed");
static constexpr int dur = Larkspur::stemNamed ("Dur");
static constexpr int gridNum = Larkspur::stemNamed ("GridNum");
static constexpr int octave = Larkspur::stemNamed ("Octave");
static constexpr int vel = Larkspur::stemNamed ("Vel");
static constexpr int globalRestncBar = Larkspur::stemNamed ("GlobalRestncBar");
static constexpr int globalInOrFixedVel = Larkspur::stemNamed ("GlobalInOrFixedVel");
static constexpr int inBuiltSynth = Larkspur::stemNamed ("inBuiltSynth");
static constexpr int sortedOrFirstEmptySelect = Larkspur::stemNamed ("sortedOrFirstEmptySelect");
static constexpr int event = Larkspur::stemNamed ("Event");
static constexpr int shuffle = Larkspur::stemNamed ("Shuffle");
static constexpr int gridShuffle = Larkspur::stemNamed ("gridshuffle");
static constexpr int gridDelay = Larkspur::stemNamed ("griddelay");
static constexpr int velGridButton = Larkspur::stemNamed ("velGridButton");
static constexpr int gridMidiRoute = Larkspur::stemNamed ("gridMidiRoute");
static constexpr int channon = Larkspur::stemNamed ("channon");
static constexpr int latch = Larkspur::stemNamed ("latch");
static constexpr int mute = Larkspur::stemNamed ("mute");
static constexpr int freeRun = Larkspur::stemNamed ("freeRun");
static constexpr int fill = Larkspur::stemNamed ("fill");
static constexpr int direction = Larkspur::stemNamed ("direction");
static constexpr int ccNumber = Larkspur::stemNamed ("ccNumber");
static constexpr int scene = Larkspur::stemNamed ("scene");
static constexpr int sceneChange = Larkspur::stemNamed ("sceneChange");
static constexpr int programChangeScenes = Larkspur::stemNamed ("programChangeScenes");
static constexpr int sceneChain = Larkspur::stemNamed ("sceneChain");
} // namespace StemIndex
