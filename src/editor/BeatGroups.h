#pragma once

/** How a grid row groups its steps so that it reads in beats: every other group of steps is
    shaded. A group is the steps of one beat (a quarter note) when a beat holds a whole number of
    them (four 16th notes, three 8th-note triplets); for steps of a beat or longer, the steps of
    one bar; otherwise (dotted steps, which never line up with the beats) four steps. */
namespace BeatGroups
{
/** The number of steps in a group, 2 to 16, for a Speed choice (0 to 23). */
int stepsPerGroup (int speedUnit);
} // namespace BeatGroups
