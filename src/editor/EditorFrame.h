#pragma once

#include "plugin/PluginProcessor.h"

#include <array>

/** What the editor shows of the engine's run-time state, read once per frame by the editor and
    handed to every view. A view compares it with the frame it last showed and repaints only
    what differs; painting uses the stored frame, so that what is drawn is always what the
    repaint areas were worked out from. */
struct EditorFrame
{
    struct Grid
    {
        int note = -1;        // the note the grid would play now, or -1
        bool latched = false; // that note is held by Latch alone, no finger holds its key
        bool sounding = false;
        int cycleSamples = 0;
        int position = 0; // the delayed position in the cycle
        int stepSamples = 0;
        int noteSamples = 0;
        int reachableSteps = Larkspur::numSteps; // the steps after these never play
        std::array<int, Larkspur::numSteps> stepLength{};

        /** Whether step s starts only after the next resync, and so never plays. */
        bool neverPlays (int step) const { return step >= reachableSteps; }

        /** Whether the step lengths, and with them the row's layout, differ. */
        bool sameGeometry (const Grid& other) const;
        bool operator== (const Grid& other) const;
        bool operator!= (const Grid& other) const { return !(*this == other); }
    };

    bool playing = false;
    int barCount = 0;
    int soloGrid = -1;
    unsigned ignoredInputChannels = 0; // bit 0: keys held on channel 1 are being ignored
    std::array<Grid, Larkspur::numGrids> grids{};

    /** One read of the snapshot the audio thread publishes. */
    static EditorFrame read (const LarkspurAudioProcessor& processor);
};
