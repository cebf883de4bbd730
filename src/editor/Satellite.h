#pragma once

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Note Satellite" view: each grid as an orbit (grid 0 outermost) with its active steps
    as arcs where they are heard, and a planet that follows the grid's play position and glows
    in the grid's colour while its note sounds. A pure display that repaints about 30 times a
    second. */
class Satellite : public juce::Component, public juce::Timer
{
public:
    explicit Satellite (LarkspurAudioProcessor& p);
    ~Satellite() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Repaints the whole view. */
    void timerCallback() override;

    /** Orbit radius of grid k for a view of the given height. */
    static int orbitRadius (int grid, int height);

private:
    void paintStepArcs (juce::Graphics& g, int grid, float centre, float radius) const;
    /** Draws the planet of grid; false when the grid has no cycle, which ends the painting. */
    bool paintPlanet (juce::Graphics& g, int grid, float centre, float radius) const;

    LarkspurAudioProcessor& processor;

    // Parameter values read on every paint; the pointers stay valid as long as the processor.
    std::array<std::atomic<float>*, 5> gridNumValue{};
    std::array<std::atomic<float>*, 5> eventValue{};
    std::array<std::array<std::atomic<float>*, 32>, 5> blockValue{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Satellite)
};
