/*
 * Drives the engine without a plug-in around it. The parameter setters all end in store(), which
 * writes the values whose pointers the engine got at construction, while lane edits go through a
 * local copy that is handed over whole. playBlock() then processes the shared midi buffer at the
 * play head's current position.
 */
#include "EngineHarness.h"

#include <cmath>
#include <stdexcept>

using namespace Larkspur;

EngineHarness::EngineHarness (double rate)
    : SimulatedHost (rate)
    , engine (values.pointers(), soloGrid)
{
    prepare (rate);
}

void EngineHarness::prepare (double rate)
{
    sampleRate = rate;
    // A local whose address is passed on, so the pointer is valid only during this prepare call.
    const auto hostPosition = playHead.getPosition();
    engine.prepare (rate, &hostPosition);
}

void EngineHarness::set (int stem, float plainValue, int grid, int step)
{
    store (parameterIndex (stem, grid, step), plainValue);
}

void EngineHarness::setParam (const juce::String& id, float plainValue)
{
    store (indexOf (id), plainValue);
}

// Linear over the row's range, then rounded by store(): with limits 1 and 16, 0.5 gives 8.5 and
// stores 9.
void EngineHarness::setNormalised (const juce::String& id, float normalised)
{
    const int index = indexOf (id);
    forEachParameter (
        [&] (const ParameterRef& p)
        {
            if (parameterIndex (p.row.stem, p.grid, p.step) == index)
                store (index,
                       (float)p.row.minimum + normalised * (float)(p.row.maximum - p.row.minimum));
        });
}

int EngineHarness::indexOf (const juce::String& id)
{
    int index = -1;
    forEachParameter (
        [&] (const ParameterRef& p)
        {
            if (p.id() == id)
                index = parameterIndex (p.row.stem, p.grid, p.step);
        });
    // Throwing makes a mistyped id fail loudly; store() would silently ignore index -1.
    if (index < 0)
        throw std::invalid_argument ("no parameter is called " + id.toStdString());
    return index;
}

float EngineHarness::get (int stem, int grid, int step) const
{
    return (float)values.load (parameterIndex (stem, grid, step));
}

void EngineHarness::store (int index, float plainValue)
{
    forEachParameter (
        [&] (const ParameterRef& p)
        {
            if (parameterIndex (p.row.stem, p.grid, p.step) != index)
                return;
            const auto limited =
                juce::jlimit ((float)p.row.minimum, (float)p.row.maximum, std::round (plainValue));
            values.store (index, (int)limited);
            // As the processor's listeners do: the step tables are read again at the next block.
            if (p.row.shapesStepTables())
                engine.settingsChanged (p.grid);
        });
}

void EngineHarness::setLanes (const StepLanes& newLanes)
{
    lanes = newLanes;
    engine.setLanes (lanes);
}

void EngineHarness::setLane (Lane::Id lane, int grid, int step, int value)
{
    // Earlier edits stay in lanes, so changing one step keeps the others.
    lanes.set (lane, grid, step, value);
    engine.setLanes (lanes);
}

void EngineHarness::playBlock (int n)
{
    engine.process (playHead.getPosition(), n, midi);
}
