/*
 * Decides whether two programs are equal: the names and every stored setting must match, and the
 * first difference ends the comparison.
 */
#include "engine/LarkspurProgram.h"

#include <cstring>

bool LarkspurProgram::operator== (const LarkspurProgram& o) const
{
    // The references keep the array type, so sizeof spans all elements: 640 bytes for 5 by 32
    // four-byte ints.
    auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };

    return name == o.name && same (block, o.block) && same (velGridButton, o.velGridButton) &&
           same (gridNum, o.gridNum) && same (octave, o.octave) && same (speed, o.speed) &&
           same (dur, o.dur) && same (vel, o.vel) && same (event, o.event) &&
           same (gridShuffle, o.gridShuffle) && same (gridDelay, o.gridDelay) &&
           same (gridMidiRoute, o.gridMidiRoute) && restncBar == o.restncBar &&
           inOrFixedVel == o.inOrFixedVel && inBuiltSynth == o.inBuiltSynth &&
           sortedOrFirstEmptySelect == o.sortedOrFirstEmptySelect && shuffle == o.shuffle &&
           channon == o.channon;
}
