#pragma once

#include <juce_core/juce_core.h>

/** A named snapshot of all 371 parameters, in their plain units. Program 0 is the built-in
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
    bool inOrFixedVel = false;
    bool inBuiltSynth = false;
    bool sortedOrFirstEmptySelect = false;
    int shuffle = 0;
    bool channon = false;

    bool operator== (const LarkspurProgram& other) const;
    bool operator!= (const LarkspurProgram& other) const { return !operator== (other); }
};
