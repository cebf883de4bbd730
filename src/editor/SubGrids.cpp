/*
 * Draws the strip from a stored picture of the last frame: the engine's state, the bar settings
 * and the lit step, so that painting agrees with the areas marked for repainting. showFrame
 * compares each new frame with that picture and marks the whole strip when the bars or the grid's
 * geometry differ, otherwise just the stretch the arrow crossed and the bars whose lighting
 * changed. travel turns the play position into pixels for both the drawing and the lighting. No
 * bar appears until setStepPlaces has supplied at least one place.
 */
#include "editor/SubGrids.h"

#include "editor/EditorTheme.h"
#include "editor/MultiStateButton.h"

namespace
{
constexpr int lineInset = 10;
constexpr int arrowLength = 10;
} // namespace

SubGrids::SubGrids (LarkspurAudioProcessor& p, int grid)
    : processor (p)
    , model (p)
    , gridIndex (grid)
{
    auto& state = processor.getParameters();
    eventValue = state.getRawParameterValue (Larkspur::gridParamId (StemIndex::event, gridIndex));
    for (int j = 0; j < Larkspur::numSteps; ++j)
        blockValues[(size_t)j] =
            state.getRawParameterValue (Larkspur::stepParamId (StemIndex::block, gridIndex, j));

    // The frame comes first, because readBars takes the soloed grid from shown.
    shown = EditorFrame::read (processor);
    shownBars = readBars();
}

SubGrids::Bars SubGrids::readBars() const
{
    Bars bars;
    for (size_t j = 0; j < bars.states.size(); ++j)
        bars.states[j] = blockValues[j] != nullptr ? (int)blockValues[j]->load() : 0;
    bars.stepCount = model.valueOf (StemIndex::gridNum, gridIndex);
    bars.eventAmount = eventValue != nullptr ? eventValue->load() : 0.0f;
    bars.hidden = shown.soloGrid != -1 && shown.soloGrid != gridIndex;
    return bars;
}

int SubGrids::travel (const EditorFrame& frame) const
{
    if (!frame.playing)
        return -1;
    const auto& grid = frame.grids[(size_t)gridIndex];
    const auto progress = grid.cycleSamples != 0 ? (double)grid.position / grid.cycleSamples : 0.0;
    // The line keeps an inset at each end: a 420 pixel strip a quarter of the way through its
    // cycle gives 400 * 0.25 = 100, and at full travel the arrow ends on the right edge. The clamp
    // stops a strip narrower than both insets from giving a negative travel, which callers take
    // for stopped.
    return juce::jmax (0, (int)((double)(getWidth() - 2 * lineInset) * progress));
}

juce::Rectangle<int> SubGrids::lineArea (int travelled) const
{
    // The line is 2 pixels high at h - 7 with a 2-pixel shadow; the arrow's head is 4 wide.
    return {lineInset - 3, getHeight() - 11, travelled + arrowLength + 7, 10};
}

juce::Rectangle<int> SubGrids::changedLineArea (int before, int now) const
{
    if (before < 0 || now < 0)
        return lineArea (juce::jmax (before, now)); // started or stopped: the whole line
    if (now < before)
        return lineArea (before); // back to the start: the old line goes
    // Moving on: from the old end of the line (its shadow changes there) to the new arrow.
    const auto area = lineArea (now);
    // Going from 100 to 103 this spans x 106 to 127, so the old arrow, from 110 to 120, is wiped
    // as well.
    return area.withLeft (lineInset + before - 4);
}

juce::Rectangle<int> SubGrids::barArea (int step) const
{
    // The width runs past the strip, where repainting is clipped, so the bar is covered whatever
    // its length. A lit step left over from a longer row gives an empty area.
    return juce::isPositiveAndBelow (step, (int)stepPlaces.size())
               ? juce::Rectangle<int> (stepPlaces[(size_t)step].x, 4, getWidth(), 5)
               : juce::Rectangle<int>();
}

void SubGrids::setStepPlaces (const std::vector<StepPlace>& places)
{
    stepPlaces = places;
    repaint();
}

void SubGrids::showFrame (const EditorFrame& frame)
{
    const auto previous = shown;
    shown = frame;

    // Read after shown is replaced, because hidden depends on the new frame's soloed grid.
    const auto bars = readBars();
    if (!(bars == shownBars) ||
        !frame.grids[(size_t)gridIndex].sameGeometry (previous.grids[(size_t)gridIndex]))
    {
        // Stored before litStep runs, which takes the states, step count and hidden flag from it.
        shownBars = bars;
        shownLit = litStep (frame);
        repaint();
        return;
    }

    if (const auto before = travel (previous), now = travel (frame); before != now)
        repaint (changedLineArea (before, now));

    const auto lit = litStep (frame);
    if (lit != shownLit)
    {
        for (const auto step : {shownLit, lit})
            if (step >= 0)
                repaint (barArea (step));
        shownLit = lit;
    }
}

int SubGrids::litStep (const EditorFrame& frame) const
{
    const auto& grid = frame.grids[(size_t)gridIndex];
    const auto travelled = travel (frame);
    if (travelled < 0 || !grid.sounding || shownBars.hidden)
        return -1;

    const auto progressEnd = lineInset + travelled;
    const auto w = getWidth();
    // A note of 12000 samples in a cycle of 96000 gives 0.125 * 0.95 = 0.11875; on a 400 pixel
    // strip a step as long as stepSamples then has a bar of 47 pixels. paint repeats this
    // arithmetic, and the two must agree or a bar lights up away from where it is drawn.
    const auto durationShare =
        grid.cycleSamples != 0 ? (double)grid.noteSamples / grid.cycleSamples * 0.95 : 0.0;
    const auto n = juce::jmin (shownBars.stepCount, (int)stepPlaces.size());

    // From the last step down, as the bars are drawn: the first bar found under the arrow is
    // the one lit.
    for (int j = n - 1; j >= 0; --j)
    {
        if (shownBars.states[(size_t)j] == 0)
            continue;
        const auto share = (grid.noteSamples != 0 && grid.stepSamples != 0)
                               ? (double)grid.stepLength[(size_t)j] / grid.stepSamples
                               : 0.0;
        const auto x = stepPlaces[(size_t)j].x;
        const auto barWidth = (int)((double)w * share * durationShare);
        // Both ends are excluded: a bar at 50 that is 47 wide is lit from 51 to 96, and one of
        // zero width never.
        if (progressEnd > x && progressEnd < x + barWidth)
            return j;
    }
    return -1;
}

void SubGrids::paint (juce::Graphics& g)
{
    if (shownBars.hidden)
        return;

    const auto& grid = shown.grids[(size_t)gridIndex];
    const auto w = getWidth();
    const auto h = getHeight();

    if (const auto travelled = travel (shown); travelled >= 0)
    {
        const juce::Rectangle<int> progressLine{lineInset, h - 7, travelled, 2};
        juce::DropShadow (EditorColours::lightGreen, 2, {0, 0}).drawForRectangle (g, progressLine);

        const auto tip = (float)(lineInset + travelled);
        juce::Path arrow;
        arrow.addArrow ({{tip, (float)(h - 6)}, {tip + (float)arrowLength, (float)(h - 6)}}, 4.0f,
                        4.0f, 5.0f);
        g.setColour (EditorColours::lightGreen);
        g.fillPath (arrow);
    }

    const auto n = juce::jmin (shownBars.stepCount, (int)stepPlaces.size());
    if (n <= 0)
        return;

    const auto durationShare =
        grid.cycleSamples != 0 ? (double)grid.noteSamples / grid.cycleSamples * 0.95 : 0.0;
    // The chance amount is a percentage: 50 gives 0.4, and 100 the same 0.8 as a step that is on.
    const auto chanceAlpha = shownBars.eventAmount / 100.0f * 0.8f;
    const auto colour = colourarray[(size_t)gridIndex];

    // Later steps are painted first, so where bars overlap the earlier step's lies on top.
    for (int j = n - 1; j >= 0; --j)
    {
        const auto& place = stepPlaces[(size_t)j];
        const auto state = shownBars.states[(size_t)j];
        if (state == 0)
            continue;

        const auto share = (grid.noteSamples != 0 && grid.stepSamples != 0)
                               ? (double)grid.stepLength[(size_t)j] / grid.stepSamples
                               : 0.0;
        // Being lit outranks the chance amount, but the dimming below still applies.
        auto alpha = j == shownLit ? 1.0f : state == 2 ? chanceAlpha : 0.8f;
        // A step that never plays has its bar dimmed with it.
        if (place.neverPlays)
            alpha *= 1.0f - MultiStateButton::neverPlaysShade;
        const juce::Rectangle<int> bar (place.x, 4, (int)((double)w * share * durationShare), 5);
        g.setColour (colour.withAlpha ((juce::uint8)juce::roundToInt (alpha * 255.0f)));
        g.fillRect (bar);
    }
}
