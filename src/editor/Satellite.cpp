#include "editor/Satellite.h"

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

juce::Point<float> pointOnOrbit (float centre, float radius, float angle)
{
    // Angle 0 is twelve o'clock and grows clockwise.
    return {centre + radius * std::sin (angle), centre - radius * std::cos (angle)};
}

int ringInset (int ring, int height)
{
    if (ring == 0)
        return 10;
    if (ring == 1)
        return height / 14 + 10;
    return (ring * (height / 2)) / 7 + 10;
}
} // namespace

Satellite::Satellite (LarkspurAudioProcessor& p)
    : processor (p)
{
    auto& params = processor.getParameters();
    for (int i = 0; i < Larkspur::numGrids; ++i)
    {
        gridNumValue[(size_t)i] =
            params.getRawParameterValue (Larkspur::gridParamId (StemIndex::gridNum, i));
        eventValue[(size_t)i] =
            params.getRawParameterValue (Larkspur::gridParamId (StemIndex::event, i));
        for (int j = 0; j < Larkspur::numSteps; ++j)
            blockValue[(size_t)i][(size_t)j] =
                params.getRawParameterValue (Larkspur::stepParamId (StemIndex::block, i, j));
    }

    setOpaque (true);
    startTimer (33);
}

Satellite::~Satellite()
{
    stopTimer();
}

int Satellite::orbitRadius (int grid, int height)
{
    return height / 2 - ringInset (grid, height);
}

void Satellite::timerCallback()
{
    repaint();
}

void Satellite::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int c = h / 2;
    const auto cf = (float)c;
    const auto grey = juce::Colours::grey;

    g.fillAll (juce::Colours::black);

    g.setColour (grey);
    g.drawLine (0.0f, cf, (float)w, cf);
    g.drawLine (cf, 0.0f, cf, (float)h);

    g.setColour (grey.withAlpha ((juce::uint8)0x99));
    g.drawLine (0.0f, 0.0f, (float)w, (float)w);
    g.drawLine (0.0f, (float)h, (float)w, 0.0f);

    for (int k = 0; k < Larkspur::numGrids; ++k)
    {
        const auto e = (float)ringInset (k, h);
        g.drawEllipse (e, e, (float)h - 2.0f * e, (float)h - 2.0f * e, 1.0f);
    }

    for (int i = 0; i < Larkspur::numGrids; ++i)
        paintStepArcs (g, i, cf, (float)orbitRadius (i, h));

    for (int i = 0; i < Larkspur::numGrids; ++i)
        if (!paintPlanet (g, i, cf, (float)orbitRadius (i, h)))
            return; // a grid without a cycle has no position: the rest would be meaningless

    g.setColour (grey);
    g.drawRoundedRectangle (2.0f, 2.0f, (float)juce::jmax (0, w - 4), (float)juce::jmax (0, h - 4),
                            2.0f, 2.0f);
}

void Satellite::paintStepArcs (juce::Graphics& g, int i, float centre, float radius) const
{
    const auto& snap = processor.getSnapshot();
    const auto gi = (size_t)i;
    const float stepCount = gridNumValue[gi]->load();
    if (stepCount <= 0.0f)
        return;

    const int stepSamples = EngineSnapshot::get (snap.stepSamples[gi]);
    const int noteSamples = EngineSnapshot::get (snap.noteSamples[gi]);
    const float noteAngle =
        stepSamples != 0 ? twoPi * (float)noteSamples / (float)stepSamples / stepCount : 0.0f;
    const int n = juce::jlimit (0, Larkspur::numSteps, (int)stepCount);
    const auto colour = colourarray[gi];

    float offset = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        const auto gj = (size_t)j;
        // Shuffled steps are longer or shorter than the plain step: each arc starts where the
        // step is heard, after the real lengths of the steps before it.
        const float share =
            (noteSamples != 0 && stepSamples != 0)
                ? (float)EngineSnapshot::get (snap.stepLength[gi][gj]) / (float)stepSamples
                : 0.0f;
        const float a = twoPi * ((float)j + offset) / stepCount;
        const int state = (int)blockValue[gi][gj]->load();

        if (state != 0)
        {
            const float alpha = state == 1 ? 0.99f : eventValue[gi]->load() / 100.0f;
            juce::Path arc;
            arc.addCentredArc (centre, centre, radius, radius, 0.0f, a, a + share * noteAngle,
                               true);
            g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
            g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered,
                                                     juce::PathStrokeType::butt));

            g.setColour (colour.withAlpha ((juce::uint8)0xcc));
            const auto inner = pointOnOrbit (centre, radius - 5.0f, a);
            const auto outer = pointOnOrbit (centre, radius + 5.0f, a);
            g.drawLine ({inner, outer}, 4.0f);
        }

        offset += share - 1.0f;
    }
}

bool Satellite::paintPlanet (juce::Graphics& g, int i, float centre, float radius) const
{
    const auto& snap = processor.getSnapshot();
    const auto gi = (size_t)i;
    const int cycle = EngineSnapshot::get (snap.cycleSamples[gi]);
    if (cycle == 0)
        return false;

    const float theta =
        twoPi * (float)EngineSnapshot::get (snap.delayedPosition[gi]) / (float)cycle;
    const auto p = pointOnOrbit (centre, radius, theta);

    if (EngineSnapshot::get (snap.noteSounding[gi]) && EngineSnapshot::get (snap.hostPlaying))
    {
        const auto colour = colourarray[gi];
        g.setGradientFill (juce::ColourGradient (colour, p, colour.withAlpha (0.0f),
                                                 p + juce::Point<float> (15.0f, 15.0f), true));
        g.fillEllipse (p.x - 15.0f, p.y - 15.0f, 30.0f, 30.0f);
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
