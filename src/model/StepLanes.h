#pragma once

#include "model/ParameterSchema.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace Larkspur
{
/** What a step can say besides its state and velocity, one value per lane. These are not host
    parameters (5 x 32 x 6 of them would swamp a host's list): they live in the settings beside
    the parameters. Every default plays exactly as a step without lanes. */
namespace Lane
{
enum Id
{
    pitch,     // semitones added after the octave shift
    ratchet,   // notes played within the step
    chance,    // a chance step's own chance in percent; 0 = the grid's
    condition, // when the step plays (see Condition)
    nudge,     // percent of the step's length, earlier (-) or later (+), at most half
    cc,        // controller value sent at the step's start; -1 = none
    count
};

struct Range
{
    const char* identifier; // the lane's name in files and on a command line
    int minimum, maximum, defaultValue;
};

inline constexpr std::array<Range, count> ranges{{
    {"pitch", -24, 24, 0},
    {"ratchet", 1, 8, 1},
    {"chance", 0, 100, 0},
    {"condition", 0, 46, 0},
    {"nudge", -50, 50, 0},
    {"cc", -1, 127, -1},
}};

/** The lane with this identifier, if any. */
std::optional<Id> named (const juce::String& identifier);

/** The value a number in a saved file gives a lane: the nearest end of the lane's range for a
    number outside it, then the nearest whole number; no number (or one that is not finite)
    means the lane's default. States and preset files read lanes alike through it. */
int valueFrom (Id lane, std::optional<double> number);

/** One lane's value of one step, by its identifier: the lane's, then the grid and the step
    counted from 0 without leading zeros, as a step parameter's ("pitch00", "ratchet131"). */
struct Address
{
    Id lane = pitch;
    int grid = 0, step = 0;

    juce::String identifier() const;
    /** The address an identifier names exactly, if any: "pitch5" (no step), "pitch532" (no
        such grid or step), "pitch007" (a leading zero) and "Pitch00" name none. */
    static std::optional<Address> parse (const juce::String& identifier);
};
} // namespace Lane

/** A step's condition as one small integer:
      0        always
      1 ... 35 A:B, in order of B then A: 1:2, 2:2, 1:3, 2:3, 3:3, 1:4 ... 8:8
      36, 37   first, not first      (the first cycle after a start or resync)
      38, 39   previous, not previous (the grid's last conditioned step played / did not)
      40, 41   fill, not fill        (the Fill switch is held)
      42 ... 45 >=2 ... >=5          (at least that many keys are held)
      46       new chord             (the first cycle after the held keys changed) */
namespace Condition
{
enum Kind
{
    always,
    cycle, // A:B
    first,
    notFirst,
    previous,
    notPrevious,
    fill,
    notFill,
    atLeastKeys,
    newChord
};

inline constexpr int firstCycle = 1, lastCycle = 35;
inline constexpr int firstCode = 36, notFirstCode = 37, previousCode = 38, notPreviousCode = 39,
                     fillCode = 40, notFillCode = 41, firstKeysCode = 42, lastKeysCode = 45,
                     newChordCode = 46;

/** A condition code taken apart; codes out of range read as always. */
struct Decoded
{
    Kind kind = always;
    int a = 1, b = 1; // cycle a of every b (A:B)
    int keys = 0;     // at least this many keys (>=N)
};

constexpr Decoded decode (int code)
{
    if (code >= firstCycle && code <= lastCycle)
    {
        // Codes of divisor b start after the 2 + 3 + ... + (b - 1) of the smaller ones.
        int start = firstCycle;
        for (int b = 2; b <= 8; start += b, ++b)
            if (code < start + b)
                return {cycle, code - start + 1, b, 0};
    }
    if (code >= firstKeysCode && code <= lastKeysCode)
        return {atLeastKeys, 1, 1, code - firstKeysCode + 2};
    switch (code)
    {
    case firstCode:
        return {first};
    case notFirstCode:
        return {notFirst};
    case previousCode:
        return {previous};
    case notPreviousCode:
        return {notPrevious};
    case fillCode:
        return {fill};
    case notFillCode:
        return {notFill};
    case newChordCode:
        return {newChord};
    default:
        return {always};
    }
}

/** The code of cycle a of every b (b 2..8, a 1..b), or always when out of range. */
constexpr int cycleCode (int a, int b)
{
    if (b < 2 || b > 8 || a < 1 || a > b)
        return 0;
    int start = firstCycle;
    for (int d = 2; d < b; ++d)
        start += d;
    return start + a - 1;
}

/** "always", "1:4", "first", "not first", "previous", "not previous", "fill", "not fill",
    ">=3", "new chord". */
juce::String text (int code);
/** The code a text names (as text() writes it), if any. */
std::optional<int> fromText (const juce::String& text);
} // namespace Condition

/** One step's lane values. */
struct StepLane
{
    int pitch = Lane::ranges[Lane::pitch].defaultValue;
    int ratchet = Lane::ranges[Lane::ratchet].defaultValue;
    int chance = Lane::ranges[Lane::chance].defaultValue;
    int condition = Lane::ranges[Lane::condition].defaultValue;
    int nudge = Lane::ranges[Lane::nudge].defaultValue;
    int cc = Lane::ranges[Lane::cc].defaultValue;

    int get (Lane::Id lane) const;
    /** Sets a lane, limited to its range. */
    void set (Lane::Id lane, int value);

    bool isDefault() const { return *this == StepLane{}; }
    bool operator== (const StepLane& other) const;
    bool operator!= (const StepLane& other) const { return !operator== (other); }
};

/** Every step's lanes of every grid: a plain value, copied whole. */
struct StepLanes
{
    std::array<std::array<StepLane, numSteps>, numGrids> steps{};

    /** A step's lanes; a grid or step out of range is taken as the nearest one. */
    StepLane& at (int grid, int step);
    const StepLane& at (int grid, int step) const;

    int get (Lane::Id lane, int grid, int step) const { return at (grid, step).get (lane); }
    void set (Lane::Id lane, int grid, int step, int value) { at (grid, step).set (lane, value); }

    bool isDefault() const { return *this == StepLanes{}; }
    bool operator== (const StepLanes& other) const { return steps == other.steps; }
    bool operator!= (const StepLanes& other) const { return !operator== (other); }
};
} // namespace Larkspur
