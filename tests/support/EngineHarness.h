#pragma once

#include "SimulatedHost.h"
#include "engine/SequencerEngine.h"
#include "model/LiveSettings.h"

#include <atomic>

/** Drives a SequencerEngine without a processor around it, as the processor does: the settings
    are live values the harness owns (each parameter's default until set), and each block goes
    in with the play head's position (SimulatedHost) and the host's MIDI, and comes out with the
    notes. */
class EngineHarness : public SimulatedHost
{
public:
    explicit EngineHarness (double rate = 44100.0);

    /** Sets a parameter in its own units (limited to its range and, like the processor's
        parameters, to whole numbers), by stem with its grid and step where it has them. */
    void set (int stem, float plainValue, int grid = -1, int step = -1);
    /** The same, by the parameter's identifier ("block03", "Speed2", "GlobalRestncBar"). */
    void setParam (const juce::String& id, float plainValue);
    /** The same from a value in 0..1 over the parameter's range, as automation sends it. */
    void setNormalised (const juce::String& id, float normalised);
    float get (int stem, int grid = -1, int step = -1) const;

    /** Step lanes, as an edit hands them over: the engine plays them from the next block. */
    void setLanes (const Larkspur::StepLanes& newLanes);
    /** One lane of one step (limited to its range), the others as they were. */
    void setLane (Larkspur::Lane::Id lane, int grid, int step, int value);
    const Larkspur::StepLanes& getLanes() const { return lanes; }

    /** Prepares the engine again at the play head's position, as a host does before it plays
        at a new rate. */
    void prepare (double rate);

    const EngineSnapshot& getSnapshot() const { return engine.getSnapshot(); }

    std::atomic<int> soloGrid{-1}; // the grid the editor soloed, or -1

private:
    void playBlock (int n) override;
    void store (int index, float plainValue);
    static int indexOf (const juce::String& id);

    Larkspur::LiveSettings values; // every parameter's default until set
    Larkspur::StepLanes lanes;     // as last handed to the engine

public:
    SequencerEngine engine; // after the values it reads
};
