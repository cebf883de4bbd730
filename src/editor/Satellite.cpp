/*
 * Draws the moving planets over a child that keeps the orbits. showFrame() passes a frame to that
 * child, stores it in shown and invalidates the spots where a planet moved or changed its glow, or
 * the whole view when the number of planets changes; the later paintOverChildren() draws from
 * shown alone. Painting and invalidation both use planetCentre() and orbitRadius(), so the areas
 * repainted match what is drawn.
 */
#include "editor/Satellite.h"
#include "editor/EditorTheme.h"
#include "editor/OrbitGeometry.h"

namespace
{
using OrbitGeometry::pointOnOrbit;
using OrbitGeometry::twoPi;
constexpr float glowRadius = 15.0f;

int ringInset (int ring, int height)
{
    if (ring == 0)
        return 10;
    if (ring == 1)
        return height / 14 + 10;
    // Multiplying before dividing rounds once: at height 300, ring 3 gives 450 / 7 + 10 = 74.
    return (ring * (height / 2)) / 7 + 10;
}

juce::Point<float> planetCentre (const EditorFrame::Grid& grid, float centre, float radius)
{
    // Divides by cycleSamples, so callers rule out 0 first. Position 12000 in a cycle of 48000 is
    // a quarter turn.
    const float theta = twoPi * (float)grid.position / (float)grid.cycleSamples;
    return pointOnOrbit (centre, radius, theta);
}
} // namespace

Satellite::Satellite (LarkspurAudioProcessor& p)
    : orbits (p)
    , shown (EditorFrame::read (p))
{
    addAndMakeVisible (orbits);
    setOpaque (true);
}

int Satellite::orbitRadius (int grid, int height)
{
    return height / 2 - ringInset (grid, height);
}

void Satellite::resized()
{
    orbits.setBounds (getLocalBounds());
}

int Satellite::planetsDrawn (const EditorFrame& frame)
{
    int n = 0;
    while (n < Larkspur::numGrids && frame.grids[(size_t)n].cycleSamples != 0)
        ++n;
    return n;
}

juce::Rectangle<int> Satellite::planetArea (const EditorFrame& frame, int grid) const
{
    const auto& g = frame.grids[(size_t)grid];
    if (g.cycleSamples == 0)
        return {};
    const auto h = getHeight();
    // Half the height is both x and y of the centre, as in paintOverChildren(); a different centre
    // here would leave trails.
    const auto p = planetCentre (g, (float)(h / 2), (float)orbitRadius (grid, h));
    // Rounded outwards, plus one pixel for soft edges: a left edge at 85.4 becomes 85, then 84.
    // The unlit disc of radius 6 fits inside too.
    return juce::Rectangle<float> (p.x - glowRadius, p.y - glowRadius, 2.0f * glowRadius,
                                   2.0f * glowRadius)
        .getSmallestIntegerContainer()
        .expanded (1);
}

void Satellite::showFrame (const EditorFrame& frame)
{
    orbits.showFrame (frame);

    // Copied before shown is overwritten, because the places the planets left must be repainted as
    // well.
    const auto previous = shown;
    shown = frame;

    // A grid without a cycle ends the planets and the frame: a change there repaints all.
    if (planetsDrawn (previous) != planetsDrawn (frame))
    {
        repaint();
        return;
    }

    for (int i = 0; i < Larkspur::numGrids; ++i)
    {
        const auto& before = previous.grids[(size_t)i];
        const auto& now = frame.grids[(size_t)i];
        // Stopping playback ends a glow even if the position stands still, so playing counts
        // towards the change.
        const auto glowed = before.sounding && previous.playing;
        const auto glows = now.sounding && frame.playing;
        if (before.position == now.position && before.cycleSamples == now.cycleSamples &&
            glowed == glows)
            continue;
        repaint (planetArea (previous, i));
        repaint (planetArea (frame, i));
    }
}

void Satellite::paint (juce::Graphics& g)
{
    // The orbits cover the view; this only shows before they are laid out.
    g.fillAll (juce::Colours::black);
}

void Satellite::paintOverChildren (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto c = (float)(h / 2);

    for (int i = 0; i < Larkspur::numGrids; ++i)
        if (!paintPlanet (g, i, c, (float)orbitRadius (i, h)))
            return; // a grid without a cycle has no position: the rest would be meaningless

    g.setColour (juce::Colours::grey);
    g.drawRoundedRectangle (2.0f, 2.0f, (float)juce::jmax (0, w - 4), (float)juce::jmax (0, h - 4),
                            2.0f, 2.0f);
}

bool Satellite::paintPlanet (juce::Graphics& g, int i, float centre, float radius) const
{
    const auto& grid = shown.grids[(size_t)i];
    if (grid.cycleSamples == 0)
        return false;

    const auto p = planetCentre (grid, centre, radius);

    if (grid.sounding && shown.playing)
    {
        const auto colour = colourarray[(size_t)i];
        // The gradient runs to a point about 21.2 away (15 across, 15 down), so at the rim of the
        // ellipse, 15 from the centre, some 29% of the opacity is left.
        g.setGradientFill (juce::ColourGradient (colour, p, colour.withAlpha (0.0f),
                                                 p + juce::Point<float> (glowRadius, glowRadius),
                                                 true));
        g.fillEllipse (p.x - glowRadius, p.y - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius);
    }
    else
    {
        g.setColour (juce::Colours::lightgrey);
        g.fillEllipse (p.x - 6.0f, p.y - 6.0f, 12.0f, 12.0f);
        g.setColour (juce::Colours::black);
        g.drawText (juce::String (i + 1),
                    juce::Rectangle<float> (p.x - 5.0f, p.y - 5.0f, 11.0f, 11.0f).toType<int>(),
                    juce::Justification::centred, true);
    }
    return true;
}
