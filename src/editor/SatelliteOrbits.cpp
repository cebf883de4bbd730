/*
 * Paints the part of the view that seldom changes: guide lines, a circle per grid and an arc for
 * each active step. The constructor looks up the parameter values once; read() combines them with
 * a frame's timing into one Arcs value, and showFrame() repaints only when that value differs from
 * the one shown. The result is buffered as an image, so planets moving above it don't run paint()
 * again.
 */
#include "editor/SatelliteOrbits.h"

#include "editor/EditorTheme.h"
#include "editor/MultiStateButton.h"
#include "editor/OrbitGeometry.h"
#include "editor/Satellite.h"

namespace
{
using OrbitGeometry::pointOnOrbit;
using OrbitGeometry::twoPi;
} // namespace

SatelliteOrbits::SatelliteOrbits (LarkspurAudioProcessor& processor)
{
    auto& params = processor.getParameters();
    for (int i = 0; i < Larkspur::numGrids; ++i)
    {
        // Pointers to live values, which read() loads on every frame without a null check, so each
        // id must exist among the parameters.
        gridNumValue[(size_t)i] =
            params.getRawParameterValue (Larkspur::gridParamId (StemIndex::gridNum, i));
        eventValue[(size_t)i] =
            params.getRawParameterValue (Larkspur::gridParamId (StemIndex::event, i));
        for (int j = 0; j < Larkspur::numSteps; ++j)
            blockValue[(size_t)i][(size_t)j] =
                params.getRawParameterValue (Larkspur::stepParamId (StemIndex::block, i, j));
    }

    // Comes after the loop because read() goes through the pointers filled there.
    shown = read (EditorFrame::read (processor));
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    setBufferedToImage (true);
}

SatelliteOrbits::Arcs SatelliteOrbits::read (const EditorFrame& frame) const
{
    Arcs arcs{};
    for (size_t i = 0; i < arcs.size(); ++i)
    {
        auto& grid = arcs[i];
        grid.stepCount = gridNumValue[i]->load();
        grid.eventAmount = eventValue[i]->load();
        for (size_t j = 0; j < grid.states.size(); ++j)
            grid.states[j] = (int)blockValue[i][j]->load();
        grid.stepSamples = frame.grids[i].stepSamples;
        grid.noteSamples = frame.grids[i].noteSamples;
        grid.stepLength = frame.grids[i].stepLength;
        grid.reachableSteps = frame.grids[i].reachableSteps;
    }
    return arcs;
}

void SatelliteOrbits::showFrame (const EditorFrame& frame)
{
    const auto arcs = read (frame);
    if (arcs == shown)
        return;
    shown = arcs;
    repaint();
}

void SatelliteOrbits::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto cf = (float)(h / 2);
    const auto grey = juce::Colours::grey;

    g.fillAll (juce::Colours::black);

    g.setColour (grey);
    g.drawLine (0.0f, cf, (float)w, cf);
    g.drawLine (cf, 0.0f, cf, (float)h);

    // At 60% opacity the diagonals are fainter than the axes; the circles below keep this colour.
    g.setColour (grey.withAlpha ((juce::uint8)0x99));
    g.drawLine (0.0f, 0.0f, (float)w, (float)w);
    g.drawLine (0.0f, (float)h, (float)w, 0.0f);

    for (int k = 0; k < Larkspur::numGrids; ++k)
    {
        // Inset of the circle in a square as high as the view: height 280 and radius 110 give e =
        // 30 and a diameter of 220.
        const auto e = (float)(h / 2 - Satellite::orbitRadius (k, h));
        g.drawEllipse (e, e, (float)h - 2.0f * e, (float)h - 2.0f * e, 1.0f);
    }

    for (int i = 0; i < Larkspur::numGrids; ++i)
        paintStepArcs (g, i, cf, (float)Satellite::orbitRadius (i, h));
}

void SatelliteOrbits::paintStepArcs (juce::Graphics& g, int i, float centre, float radius) const
{
    const auto gi = (size_t)i;
    const auto& grid = shown[gi];
    const float stepCount = grid.stepCount;
    if (stepCount <= 0.0f)
        return;

    const int stepSamples = grid.stepSamples;
    const int noteSamples = grid.noteSamples;
    // Angle of a note in a plain step: with 8 steps, a note of half a step spans 22.5 degrees.
    const float noteAngle =
        stepSamples != 0 ? twoPi * (float)noteSamples / (float)stepSamples / stepCount : 0.0f;
    // Bounds the index into the per-step arrays; the angles still divide by the unclamped
    // stepCount.
    const int n = juce::jlimit (0, Larkspur::numSteps, (int)stepCount);
    const auto colour = colourarray[gi];

    // Sums how much the earlier steps were longer or shorter than plain. With 8 steps and shares
    // of 1.2 and 0.8, step 1 starts at 1.2 / 8 of a turn, 54 degrees instead of 45, and step 2 is
    // back at 90.
    float offset = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        const auto gj = (size_t)j;
        // Shuffled steps are longer or shorter than the plain step: each arc starts where the
        // step is heard, after the real lengths of the steps before it.
        const float share = (noteSamples != 0 && stepSamples != 0)
                                ? (float)grid.stepLength[gj] / (float)stepSamples
                                : 0.0f;
        const float a = twoPi * ((float)j + offset) / stepCount;
        const int state = grid.states[gj];

        if (state != 0)
        {
            // As in the row: a step after the next resync is dimmed, it never plays.
            const float dim =
                j >= grid.reachableSteps ? 1.0f - MultiStateButton::neverPlaysShade : 1.0f;
            // State 1 is nearly opaque; other active states follow the event amount, 40 giving 0.4
            // before dimming.
            const float alpha = dim * (state == 1 ? 0.99f : grid.eventAmount / 100.0f);
            juce::Path arc;
            arc.addCentredArc (centre, centre, radius, radius, 0.0f, a, a + share * noteAngle,
                               true);
            g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
            g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));

            // The start mark ignores the event amount, so an active step whose arc is fully
            // transparent still shows where it begins.
            g.setColour (colour.withAlpha (0.8f * dim));
            const auto inner = pointOnOrbit (centre, radius - 5.0f, a);
            const auto outer = pointOnOrbit (centre, radius + 5.0f, a);
            g.drawLine ({inner, outer}, 4.0f);
        }

        // Inactive steps count as well, or the arcs after them would shift.
        offset += share - 1.0f;
    }
}
