#pragma once

#include "editor/EditorFrame.h"
#include "model/ExactlyEqual.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

/** The still part of the satellite view: the black ground, the crosshair and diagonals, the
    orbits and each grid's active steps as arcs where they are heard. It is kept as an image
    (rendered at the display's pixel scale, so it stays sharp when the editor is scaled) and
    drawn again only when a step, a step count, the chance amount or a step length changes. */
class SatelliteOrbits : public juce::Component
{
public:
    explicit SatelliteOrbits (LarkspurAudioProcessor& processor);
    ~SatelliteOrbits() override = default;

    void paint (juce::Graphics& g) override;

    /** Takes the step lengths of this frame and redraws when anything drawn changed. */
    void showFrame (const EditorFrame& frame);

private:
    /** Everything the arcs of one grid are drawn from. */
    struct GridArcs
    {
        float stepCount = 0.0f;
        float eventAmount = 0.0f;
        std::array<int, Larkspur::numSteps> states{};
        int stepSamples = 0;
        int noteSamples = 0;
        std::array<int, Larkspur::numSteps> stepLength{};
        int reachableSteps = Larkspur::numSteps;

        bool operator== (const GridArcs& o) const
        {
            return Larkspur::exactlyEqual (stepCount, o.stepCount) &&
                   Larkspur::exactlyEqual (eventAmount, o.eventAmount) && states == o.states &&
                   stepSamples == o.stepSamples && noteSamples == o.noteSamples &&
                   stepLength == o.stepLength && reachableSteps == o.reachableSteps;
        }
    };
    using Arcs = std::array<GridArcs, Larkspur::numGrids>;

    Arcs read (const EditorFrame& frame) const;
    void paintStepArcs (juce::Graphics& g, int grid, float centre, float radius) const;

public:
    /** Whether step s of a grid is drawn dimmed (it never plays before the next resync). */
    bool drawsDimmed (int grid, int step) const
    {
        return step >= shown[(size_t)grid].reachableSteps;
    }

private:
    // Parameter values read once a frame; the pointers stay valid as long as the processor.
    std::array<std::atomic<float>*, Larkspur::numGrids> gridNumValue{};
    std::array<std::atomic<float>*, Larkspur::numGrids> eventValue{};
    std::array<std::array<std::atomic<float>*, Larkspur::numSteps>, Larkspur::numGrids>
        blockValue{};
    Arcs shown{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SatelliteOrbits)
};
