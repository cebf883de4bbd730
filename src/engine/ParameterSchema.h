#pragma once

#include "engine/SharedTables.h"

#include <array>

namespace Larkspur
{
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
    toggle   // off or on
};

/** One row per parameter stem: everything the code needs to know of its parameters. The
    parameter layout, the live values, the step-table listeners, programs, the preset file and
    Reset are all made from these rows (and from addedStems below). */
struct ParameterStem
{
    int stem; // StemIndex, which also gives its identifier text
    Scope scope;
    Kind kind;
    int minimum, maximum;
    int defaultValue;
    // A preset file without the key means this value (the file format's own rule, which is
    // not always the default).
    int missingKeyValue;
    // The grid's number is added to the default and to the missing-key value (each grid
    // sends on its own channel).
    bool plusGridNumber;
    bool shapesStepTables; // the step and note tables are computed from it
    bool keptByReset;      // Reset leaves it as it is
};

// In the order of the parameter layout, which hosts know the parameters by: per grid the step
// pairs and then the grid's own, after all grids the global ones.
inline constexpr std::array<ParameterStem, 17> parameterStems{{
    // stem                            scope         kind           min  max  def  missing +g tables
    // reset-kept
    {StemIndex::block, Scope::step, Kind::integer, 0, 2, 0, 0, false, true, false},
    {StemIndex::velGridButton, Scope::step, Kind::integer, 0, 127, 100, 90, false, false, false},
    {StemIndex::speed, Scope::grid, Kind::unit, 0, numUnits - 1, 13, 0, false, true, false},
    {StemIndex::dur, Scope::grid, Kind::unit, 0, numUnits - 1, 13, 0, false, true, false},
    {StemIndex::gridNum, Scope::grid, Kind::integer, 2, 32, 16, 0, false, true, false},
    {StemIndex::octave, Scope::grid, Kind::integer, -2, 2, 0, 0, false, false, false},
    {StemIndex::vel, Scope::grid, Kind::integer, 0, 127, 90, 0, false, false, false},
    {StemIndex::event, Scope::grid, Kind::integer, 1, 100, 50, 0, false, false, false},
    {StemIndex::gridShuffle, Scope::grid, Kind::integer, -75, 75, 0, 0, false, true, false},
    {StemIndex::gridDelay, Scope::grid, Kind::integer, -99, 99, 0, 0, false, true, false},
    {StemIndex::gridMidiRoute, Scope::grid, Kind::integer, 1, 16, 10, 10, true, false, false},
    {StemIndex::globalRestncBar, Scope::global, Kind::integer, 1, 32, 1, 0, false, false, false},
    {StemIndex::globalInOrFixedVel, Scope::global, Kind::toggle, 0, 1, 0, 0, false, false, false},
    {StemIndex::inBuiltSynth, Scope::global, Kind::toggle, 0, 1, 0, 0, false, false, true},
    {StemIndex::sortedOrFirstEmptySelect, Scope::global, Kind::toggle, 0, 1, 0, 0, false, false,
     false},
    {StemIndex::shuffle, Scope::global, Kind::integer, -75, 75, 0, 0, false, true, false},
    {StemIndex::channon, Scope::global, Kind::toggle, 0, 1, 0, 0, false, false, false},
}};

/** One parameter: its row, grid and step (-1 where the scope has none). */
struct ParameterRef
{
    const ParameterStem& row;
    int grid = -1;
    int step = -1;

    juce::String id() const;
    int defaultValue() const { return row.defaultValue + (row.plusGridNumber ? grid : 0); }
    int missingKeyValue() const { return row.missingKeyValue + (row.plusGridNumber ? grid : 0); }
};

// Rows added after the first release: their parameters follow all of the rows above, in this
// order (a grid row's five in grid order), so that every earlier parameter keeps the index
// hosts and saved automation know it by. All are off by default, so that anything saved before
// they existed plays as it did.
inline constexpr std::array<ParameterStem, 3> addedStems{{
    {StemIndex::latch, Scope::global, Kind::toggle, 0, 1, 0, 0, false, false, false},
    {StemIndex::mute, Scope::grid, Kind::toggle, 0, 1, 0, 0, false, false, false},
    // How the grids follow the host, not part of the pattern: Reset leaves it, like the synth.
    {StemIndex::freeRun, Scope::global, Kind::toggle, 0, 1, 0, 0, false, false, true},
}};

/** Every parameter, in layout order. */
template <typename Function>
void forEachParameter (Function&& use)
{
    for (int g = 0; g < numGrids; ++g)
    {
        for (int s = 0; s < numSteps; ++s)
            for (const auto& row : parameterStems)
                if (row.scope == Scope::step)
                    use (ParameterRef{row, g, s});
        for (const auto& row : parameterStems)
            if (row.scope == Scope::grid)
                use (ParameterRef{row, g, -1});
    }
    for (const auto& row : parameterStems)
        if (row.scope == Scope::global)
            use (ParameterRef{row, -1, -1});
    for (const auto& row : addedStems)
    {
        if (row.scope == Scope::global)
            use (ParameterRef{row, -1, -1});
        else
            for (int g = 0; g < numGrids; ++g)
                use (ParameterRef{row, g, -1});
    }
}

namespace detail
{
constexpr int rowsIn (Scope scope)
{
    int n = 0;
    for (const auto& row : parameterStems)
        n += row.scope == scope ? 1 : 0;
    return n;
}

constexpr bool isAdded (int stem)
{
    for (const auto& row : addedStems)
        if (row.stem == stem)
            return true;
    return false;
}

constexpr const ParameterStem& rowOf (int stem)
{
    for (const auto& row : parameterStems)
        if (row.stem == stem)
            return row;
    for (const auto& row : addedStems)
        if (row.stem == stem)
            return row;
    return parameterStems[0];
}

/** The place of a stem among the rows of its scope. */
constexpr int placeInScope (int stem)
{
    const auto scope = rowOf (stem).scope;
    int place = 0;
    for (const auto& row : parameterStems)
    {
        if (row.stem == stem)
            return place;
        place += row.scope == scope ? 1 : 0;
    }
    return -1;
}

/** The index of an added stem's first parameter. */
constexpr int firstIndexOfAdded (int stem)
{
    int index = numFirstParameters;
    for (const auto& row : addedStems)
    {
        if (row.stem == stem)
            return index;
        index += row.scope == Scope::grid ? numGrids : 1;
    }
    return -1;
}

constexpr int addedParameters()
{
    int n = 0;
    for (const auto& row : addedStems)
        n += row.scope == Scope::grid ? numGrids : 1;
    return n;
}

constexpr int stepRows = rowsIn (Scope::step);
constexpr int perGrid = stepRows * numSteps + rowsIn (Scope::grid);
static_assert (perGrid == paramsPerGrid);
static_assert (numGrids * perGrid + rowsIn (Scope::global) == numFirstParameters);
static_assert (numFirstParameters + addedParameters() == numParameters);
} // namespace detail

/** The row of a stem. */
constexpr const ParameterStem& stemRow (int stem)
{
    return detail::rowOf (stem);
}

/** A parameter's place in the layout (its index for hosts); computed at compile time where
    the stem is a constant. */
constexpr int parameterIndex (int stem, int grid = -1, int step = -1)
{
    if (detail::isAdded (stem))
        return detail::firstIndexOfAdded (stem) + (stemRow (stem).scope == Scope::grid ? grid : 0);

    const int place = detail::placeInScope (stem);
    switch (detail::rowOf (stem).scope)
    {
    case Scope::step:
        return grid * detail::perGrid + step * detail::stepRows + place;
    case Scope::grid:
        return grid * detail::perGrid + numSteps * detail::stepRows + place;
    case Scope::global:
    default:
        return numGrids * detail::perGrid + place;
    }
}
} // namespace Larkspur
