#include "editor/SubGrids.h"

#include "editor/Grids.h"

SubGrids::SubGrids (LarkspurAudioProcessor& p, Grids& r, int grid)
    : processor (p)
    , row (r)
    , gridIndex (grid)
{
    auto& state = processor.getParameters();
    eventValue = state.getRawParameterValue (Larkspur::gridParamId (StemIndex::event, gridIndex));
    for (int j = 0; j < Larkspur::numSteps; ++j)
        blockValues[(size_t)j] =
            state.getRawParameterValue (Larkspur::stepParamId (StemIndex::block, gridIndex, j));

    startTimer (20);
}

void SubGrids::timerCallback()
{
    repaint();
}

void SubGrids::paint (juce::Graphics& g)
{
    const auto& snapshot = processor.getSnapshot();
    const auto gi = (size_t)gridIndex;
    const auto w = getWidth();
    const auto h = getHeight();
    const auto cycle = EngineSnapshot::get (snapshot.cycleSamples[gi]);

    auto progress = -1.0;
    if (EngineSnapshot::get (snapshot.hostPlaying))
        progress =
            cycle != 0 ? (double)EngineSnapshot::get (snapshot.delayedPosition[gi]) / cycle : 0.0;

    const auto solo = processor.soloGrid.load();
    if (solo != -1 && solo != gridIndex)
        return;

    const juce::Colour lightGreen (0xff90ee90);
    juce::Rectangle<int> progressLine;

    if (progress >= 0.0)
    {
        const auto travel = (double)(w - 20) * progress;
        progressLine = {10, h - 7, (int)travel, 2};
        juce::DropShadow (lightGreen, 2, {0, 0}).drawForRectangle (g, progressLine);

        juce::Path arrow;
        arrow.addArrow (
            {{(float)(10.0 + travel), (float)(h - 6)}, {(float)(20.0 + travel), (float)(h - 6)}},
            4.0f, 4.0f, 5.0f);
        g.setColour (lightGreen);
        g.fillPath (arrow);
    }

    const auto noteSamples = EngineSnapshot::get (snapshot.noteSamples[gi]);
    const auto stepSamples = EngineSnapshot::get (snapshot.stepSamples[gi]);
    const auto durationShare = cycle != 0 ? (double)noteSamples / cycle * 0.95 : 0.0;

    const auto chanceAlpha = (eventValue != nullptr ? eventValue->load() : 0.0f) / 100.0f * 0.8f;

    const auto n = row.getStepCount();
    if (n <= 0)
        return;

    const auto progressEnd = progressLine.getRight();
    const auto sounding = EngineSnapshot::get (snapshot.noteSounding[gi]);
    const auto colour = colourarray[gi];
    auto litDrawn = false;

    for (int j = juce::jmin (n, Larkspur::numSteps) - 1; j >= 0; --j)
    {
        auto* button = row.getStepButton (j);
        if (button == nullptr || button->getStepState() == 0)
            continue;

        const auto x = button->getX() - getX();
        const auto share =
            (noteSamples != 0 && stepSamples != 0)
                ? (double)EngineSnapshot::get (snapshot.stepLength[gi][(size_t)j]) / stepSamples
                : 0.0;

        const auto* blockValue = blockValues[(size_t)j];
        const auto isChance = blockValue != nullptr && (int)blockValue->load() == 2;
        const auto alpha = isChance ? chanceAlpha : 0.8f;
        const auto barWidth = (int)((double)w * share * durationShare);
        const juce::Rectangle<int> bar (x, 4, barWidth, 5);

        g.setColour (colour.withAlpha ((juce::uint8)juce::roundToInt (alpha * 255.0f)));
        g.fillRect (bar);

        if (progressEnd > x && progressEnd < x + barWidth && sounding && !litDrawn)
        {
            g.setColour (colour.withAlpha ((juce::uint8)0xff));
            g.fillRect (bar);
            litDrawn = true;
        }
    }
}
