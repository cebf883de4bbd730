#pragma once

#include <juce_core/juce_core.h>

/** A named snapshot of every parameter, in their plain units. Program 0 is the built-in
    "Init" and has no record; program p >= 1 is record p - 1. */
struct LarkspurProgram
{
    juce::String name;
    int block[5][32]{};
    int velGridButton[5][32]{};
    int gridNum[5]{};
    int octave[5]{};
    int speed[5]{};
    int dur[5]{};
    int vel[5]{};
    int event[5]{};
    int gridShuffle[5]{};
    int gridDelay[5]{};
    int gridMidiRoute[5]{};
    int restncBar = 0;
    int inOrFixedVel = 0; // switches: 0 or 1
    int inBuiltSynth = 0;
    int sortedOrFirstEmptySelect = 0;
    int shuffle = 0;
    int channon = 0;
    int latch = 0; // switches added later: off in anything saved before them
    int mute[5]{};
    int freeRun = 0;

    /** The field of a parameter, by stem (StemIndex), grid and step (-1 where it has none). */
    int& valueOf (int stem, int grid, int step);
    int valueOf (int stem, int grid, int step) const
    {
        return const_cast<LarkspurProgram&> (*this).valueOf (stem, grid, step);
    }

    bool operator== (const LarkspurProgram& other) const;
    bool operator!= (const LarkspurProgram& other) const { return !operator== (other); }
};
