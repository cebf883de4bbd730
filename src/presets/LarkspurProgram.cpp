#include "presets/LarkspurProgram.h"

#include "engine/SharedTables.h"

#include <cstring>

bool LarkspurProgram::operator== (const LarkspurProgram& o) const
{
    auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };

    return name == o.name && same (block, o.block) && same (velGridButton, o.velGridButton) &&
           same (gridNum, o.gridNum) && same (octave, o.octave) && same (speed, o.speed) &&
           same (dur, o.dur) && same (vel, o.vel) && same (event, o.event) &&
           same (gridShuffle, o.gridShuffle) && same (gridDelay, o.gridDelay) &&
           same (gridMidiRoute, o.gridMidiRoute) && restncBar == o.restncBar &&
           inOrFixedVel == o.inOrFixedVel && inBuiltSynth == o.inBuiltSynth &&
           sortedOrFirstEmptySelect == o.sortedOrFirstEmptySelect && shuffle == o.shuffle &&
           channon == o.channon && latch == o.latch && same (mute, o.mute) && freeRun == o.freeRun;
}

int& LarkspurProgram::valueOf (int stem, int grid, int step)
{
    const auto g = (size_t)juce::jlimit (0, 4, grid);
    const auto s = (size_t)juce::jlimit (0, 31, step);
    switch (stem)
    {
    case StemIndex::block:
        return block[g][s];
    case StemIndex::velGridButton:
        return velGridButton[g][s];
    case StemIndex::speed:
        return speed[g];
    case StemIndex::dur:
        return dur[g];
    case StemIndex::gridNum:
        return gridNum[g];
    case StemIndex::octave:
        return octave[g];
    case StemIndex::vel:
        return vel[g];
    case StemIndex::event:
        return event[g];
    case StemIndex::gridShuffle:
        return gridShuffle[g];
    case StemIndex::gridDelay:
        return gridDelay[g];
    case StemIndex::gridMidiRoute:
        return gridMidiRoute[g];
    case StemIndex::globalRestncBar:
        return restncBar;
    case StemIndex::globalInOrFixedVel:
        return inOrFixedVel;
    case StemIndex::inBuiltSynth:
        return inBuiltSynth;
    case StemIndex::sortedOrFirstEmptySelect:
        return sortedOrFirstEmptySelect;
    case StemIndex::shuffle:
        return shuffle;
    case StemIndex::latch:
        return latch;
    case StemIndex::mute:
        return mute[g];
    case StemIndex::freeRun:
        return freeRun;
    case StemIndex::channon:
    default:
        jassert (stem == StemIndex::channon);
        return channon;
    }
}
