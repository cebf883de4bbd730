#include "editor/BeatGroups.h"

#include <algorithm>
#include <cmath>

namespace BeatGroups
{
namespace
{
constexpr int fewest = 2;
constexpr int most = 16;
constexpr int fallback = 4;
constexpr double beatsInABar = 4.0; // the engine counts its bars in 4/4

/** A step's length in beats: the units run dotted, plain, triplet from the whole note down. */
double stepInBeats (int speedUnit)
{
    speedUnit = std::clamp (speedUnit, 0, 23);
    const double wholeNoteShares[] = {6.0, 4.0, 8.0 / 3.0};
    return wholeNoteShares[speedUnit % 3] / (double)(1 << (speedUnit / 3));
}

/** steps when it is a whole number that makes a useful group, else 0. */
int wholeGroup (double steps)
{
    const auto rounded = std::lround (steps);
    return std::abs (steps - (double)rounded) < 1e-9 && rounded >= fewest && rounded <= most
               ? (int)rounded
               : 0;
}
} // namespace

int stepsPerGroup (int speedUnit)
{
    const auto step = stepInBeats (speedUnit);
    if (step < 1.0)
        if (const auto inABeat = wholeGroup (1.0 / step); inABeat != 0)
            return inABeat;
    if (const auto inABar = wholeGroup (beatsInABar / step); inABar != 0)
        return inABar;
    return fallback;
}
} // namespace BeatGroups
