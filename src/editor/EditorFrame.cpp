/*
 * Copies the engine's published state into a plain frame and compares the grids of two frames. The
 * comparison has two levels: the lengths that shape a row, and on top of them the values that
 * change as the grid plays. A view can thus tell a new layout from a mere change of position.
 */
#include "editor/EditorFrame.h"

bool EditorFrame::Grid::sameGeometry (const Grid& other) const
{
    return stepSamples == other.stepSamples && noteSamples == other.noteSamples &&
           reachableSteps == other.reachableSteps && stepLength == other.stepLength;
}

bool EditorFrame::Grid::operator== (const Grid& other) const
{
    // The geometry comes last, so the array of step lengths is compared only when the single
    // values all match.
    return note == other.note && latched == other.latched && sounding == other.sounding &&
           cycleSamples == other.cycleSamples && position == other.position && sameGeometry (other);
}

EditorFrame EditorFrame::read (const LarkspurAudioProcessor& processor)
{
    const auto& snapshot = processor.getSnapshot();
    EditorFrame frame;
    frame.playing = EngineSnapshot::get (snapshot.hostPlaying);
    frame.barCount = EngineSnapshot::get (snapshot.barCount);
    frame.soloGrid = processor.soloGrid.load();
    frame.ignoredInputChannels = EngineSnapshot::get (snapshot.ignoredInputChannels);

    for (size_t g = 0; g < frame.grids.size(); ++g)
    {
        auto& grid = frame.grids[g];
        grid.note = processor.getMidi ((int)g);
        // Looks up the note just stored, so the note has to be read first.
        grid.latched = snapshot.isLatched (grid.note);
        grid.sounding = EngineSnapshot::get (snapshot.noteSounding[g]);
        grid.cycleSamples = EngineSnapshot::get (snapshot.cycleSamples[g]);
        grid.position = EngineSnapshot::get (snapshot.delayedPosition[g]);
        grid.stepSamples = EngineSnapshot::get (snapshot.stepSamples[g]);
        grid.noteSamples = EngineSnapshot::get (snapshot.noteSamples[g]);
        // A count of 0 or less leaves the default of numSteps in place; a stored 0 would make
        // neverPlays true for every step.
        if (const auto reachable = EngineSnapshot::get (snapshot.reachableSteps[g]); reachable > 0)
            grid.reachableSteps = reachable;
        for (size_t s = 0; s < grid.stepLength.size(); ++s)
            grid.stepLength[s] = EngineSnapshot::get (snapshot.stepLength[g][s]);
    }
    return frame;
}
