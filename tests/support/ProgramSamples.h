#pragma once

#include "engine/SharedTables.h"
#include "presets/LarkspurProgram.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** A record in which neighbouring fields hold different values, every one inside its
    parameter's range, so that a swapped, shifted or dropped field shows. */
inline LarkspurProgram sampleProgram (int seed, const juce::String& name)
{
    LarkspurProgram p;
    p.name = name;
    for (int g = 0; g < 5; ++g)
    {
        for (int s = 0; s < 32; ++s)
        {
            p.valueOf (StemIndex::block, g, s) = (seed + g * 7 + s) % 3;
            p.valueOf (StemIndex::velGridButton, g, s) = (seed * 13 + g * 32 + s * 5) % 128;
        }
        p.valueOf (StemIndex::speed, g) = (seed + g) % 24;
        p.valueOf (StemIndex::dur, g) = (seed + 2 * g + 5) % 24;
        p.valueOf (StemIndex::gridNum, g) = 2 + (seed + 3 * g) % 31;
        p.valueOf (StemIndex::octave, g) = (seed + g) % 5 - 2;
        p.valueOf (StemIndex::vel, g) = (seed * 3 + g * 11) % 128;
        p.valueOf (StemIndex::event, g) = 1 + (seed * 7 + g * 9) % 100;
        p.valueOf (StemIndex::gridShuffle, g) = (seed * 5 + g * 17) % 151 - 75;
        p.valueOf (StemIndex::gridDelay, g) = (seed * 11 + g * 23) % 199 - 99;
        p.valueOf (StemIndex::gridMidiRoute, g) = 1 + (seed + 4 * g) % 16;
        p.valueOf (StemIndex::mute, g) = (seed + g) % 2;
    }
    p.valueOf (StemIndex::globalRestncBar) = 1 + (seed * 3) % 32;
    p.valueOf (StemIndex::globalInOrFixedVel) = seed % 2 == 0;
    p.valueOf (StemIndex::inBuiltSynth) = seed % 3 == 0;
    p.valueOf (StemIndex::sortedOrFirstEmptySelect) = seed % 2 == 1;
    p.valueOf (StemIndex::shuffle) = (seed * 19) % 151 - 75;
    p.valueOf (StemIndex::channon) = seed % 3 != 0;
    p.valueOf (StemIndex::latch) = seed % 2;
    p.valueOf (StemIndex::freeRun) = (seed + 1) % 2;
    return p;
}

/** Lanes off their defaults in every lane, at both ends of each range and in between (a CC of
    0, which is a value, not none), three steps of three grids per lane, placed by seed; every
    other step at its defaults. */
inline Larkspur::StepLanes sampleLanes (int seed)
{
    using namespace Larkspur;
    // Per lane: three values, none of them the lane's default.
    constexpr int values[Lane::count][3]{{-24, 24, 7}, {8, 2, 5},      {100, 1, 37},
                                         {46, 1, 36},  {-50, 50, -13}, {127, 0, 64}};
    StepLanes lanes;
    for (int lane = 0; lane < Lane::count; ++lane)
        for (int k = 0; k < 3; ++k)
            lanes.set ((Lane::Id)lane, (seed + lane + k) % numGrids,
                       (seed * 5 + lane * 7 + k * 11) % numSteps, values[lane][k]);
    return lanes;
}

/** sampleProgram with sampleLanes. */
inline LarkspurProgram sampleProgramWithLanes (int seed, const juce::String& name)
{
    auto p = sampleProgram (seed, name);
    p.lanes = sampleLanes (seed);
    return p;
}

/** The 390 keys of a program object in the order the file holds them. */
inline std::vector<juce::String> programKeysInFileOrder()
{
    std::vector<juce::String> keys{"PresetName"};
    for (int g = 0; g < 5; ++g)
    {
        for (int s = 0; s < 32; ++s)
        {
            keys.push_back ("block" + juce::String (g) + juce::String (s));
            keys.push_back ("velGridButton" + juce::String (g) + juce::String (s));
        }
        for (const char* stem : {"Speed", "Dur", "GridNum", "Octave", "Vel", "Event", "gridshuffle",
                                 "griddelay", "gridMidiRoute"})
            keys.push_back (stem + juce::String (g));
    }
    for (const char* global : {"GlobalRestncBar", "GlobalInOrFixedVel", "inBuiltSynth",
                               "sortedOrFirstEmptySelect", "Shuffle", "channon"})
        keys.push_back (global);
    // Added later, after all of the above.
    keys.push_back ("latch");
    for (int g = 0; g < 5; ++g)
        keys.push_back ("mute" + juce::String (g));
    keys.push_back ("freeRun");
    keys.push_back ("fill");
    for (const char* stem : {"direction", "ccNumber"})
        for (int g = 0; g < 5; ++g)
            keys.push_back (stem + juce::String (g));
    for (const char* global : {"scene", "sceneChange", "programChangeScenes", "sceneChain"})
        keys.push_back (global);
    return keys;
}

/** Every parameter's plain value, in parameter order. */
inline std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

/** Counts the change messages a broadcaster delivers. Pending messages are delivered on the
    spot, so the count does not depend on the message loop's timing. */
class ChangeCounter final : public juce::ChangeListener
{
public:
    explicit ChangeCounter (juce::ChangeBroadcaster& b)
        : broadcaster (b)
    {
        broadcaster.addChangeListener (this);
    }
    ~ChangeCounter() override { broadcaster.removeChangeListener (this); }

    int deliveredCount()
    {
        broadcaster.dispatchPendingMessages();
        return count;
    }

    void reset()
    {
        deliveredCount();
        count = 0;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

private:
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};
