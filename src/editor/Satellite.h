#pragma once

#include "editor/EditorFrame.h"
#include "editor/SatelliteOrbits.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Note Satellite" view: each grid as an orbit (grid 0 outermost) with its active steps
    as arcs where they are heard, and a planet that follows the grid's play position and glows
    in the grid's colour while its note sounds. The orbits are a kept image; each frame
    repaints only the places a planet left and reached. */
class Satellite : public juce::Component
{
public:
    explicit Satellite (LarkspurAudioProcessor& p);
    ~Satellite() override = default;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** Takes the engine's state of this frame and repaints what it changes. */
    void showFrame (const EditorFrame& frame);

    /** Orbit radius of grid k for a view of the given height. */
    static int orbitRadius (int grid, int height);

private:
    /** Draws the planet of grid; false when the grid has no cycle, which ends the painting. */
    bool paintPlanet (juce::Graphics& g, int grid, float centre, float radius) const;
    /** The area a planet covers in a frame (its glow included); empty without a cycle. */
    juce::Rectangle<int> planetArea (const EditorFrame& frame, int grid) const;
    /** How many planets a frame draws: those before the first grid without a cycle. */
    static int planetsDrawn (const EditorFrame& frame);

    SatelliteOrbits orbits;
    EditorFrame shown; // what paintOverChildren draws

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Satellite)
};
