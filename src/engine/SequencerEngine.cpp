#include "engine/SequencerEngine.h"

#include "model/ExactlyEqual.h"

#include <cmath>
#include <cstring>

using namespace Larkspur;

namespace
{
// The note-offs of a stop: at most one per pending note.
constexpr int reservedFlushBytes = 4 * 1024;

// A bar phase this close below 4 counts as the next bar's start, so that the bar line lands on
// the same sample however the host cuts the stream into blocks.
// Far above the rounding of a position summed from a block start, far below one sample at any
// usable tempo.
constexpr double barPhaseTolerance = 1.0e-9;

namespace SceneChange
{
constexpr int resync = 0, bar = 1, now = 2;
}

double barPhaseOf (double ppq)
{
    // The same value as fmod plus 4 for a negative position, without the division: scaling by a
    // power of two and flooring are exact, and so is the subtraction of the two nearby values.
    double phase = ppq - 4.0 * std::floor (ppq * 0.25);
    if (phase >= 4.0 - barPhaseTolerance)
        phase = 0.0;
    return phase;
}
} // namespace

SequencerEngine::SequencerEngine (const LiveValues& values, const std::atomic<int>& solo)
    : liveValues (values)
    , soloGrid (solo)
{
    sceneParamSeen = (int)liveValue (sceneIndex);
    flushMidi.ensureSize (reservedFlushBytes);
    refreshTablesIfInputsChanged();
    restartEveryCycle();
    publishSnapshot();
}

void SequencerEngine::prepare (double newSampleRate, const HostPosition* position)
{
    sampleRate = newSampleRate;
    transport.setSampleRate (newSampleRate);
    tableInputsStale = true;
    if (position != nullptr && readPosition (*position))
    {
        gridTempo = hostTempo;
        refreshTablesIfInputsChanged();
    }
}

SequencerEngine::BlockOutcome SequencerEngine::process (const HostPosition& position,
                                                        int numSamples,
                                                        juce::MidiBuffer& midiMessages)
{
    const auto outcome = processBlock (position, numSamples, midiMessages);
    transport.endBlock (numSamples);
    return outcome;
}

SequencerEngine::BlockOutcome SequencerEngine::processBlock (const HostPosition& position,
                                                             int numSamples,
                                                             juce::MidiBuffer& midiMessages)
{
    BlockOutcome outcome;
    input.take (midiMessages);
    if (lanesMailbox.take()) // lanes edited since the last block play from here on
        summariseLanes();

    readPosition (position);
    const bool playing = positionIsPlaying;
    // Free running: the grids play from the keys themselves while the host stands still.
    const bool freeMode = !playing && switchedOn (StemIndex::freeRun);
    if (playing || freeMode)
        midiMessages.clear(); // while the grids can play, input MIDI is consumed

    if (!chooseTempo (freeMode))
        return outcome;
    outcome.ran = true;

    refreshTablesIfInputsChanged();
    followLatchSwitch();
    panicsPassed = 0;

    if (freeRunning && !freeMode)
    {
        // The host started (its position takes over from a clean start, as without free
        // running) or the switch went off (the grids wait at their start again).
        flushMidi.clear();
        endFreeRun (flushMidi, 0);
        midiMessages.addEvents (flushMidi, 0, -1, 0);
        outcome.stopped = !playing;
    }

    if (!hostPlaying && playing)
    {
        chainPlace = -1; // a chain plays from its first scene at the start
        barCount = (int)(value (StemIndex::globalRestncBar) - 1.0f);
        lastBarPhase = barPhaseOf (ppqPosition);
    }

    if (!playing && !freeRunning)
        restartEveryCycle();

    if (hostPlaying && !playing)
    {
        // Every sounding note ends at the stop.
        flushMidi.clear();
        stopFlush (flushMidi);
        midiMessages.addEvents (flushMidi, 0, -1, 0);
        outcome.stopped = true;
    }

    hostPlaying = playing;
    outcome.playing = playing || freeMode;
    takeSceneMessages();

    if (numSamples == 0 && (playing || freeMode))
    {
        takeEventsOfAnEmptyBlock (midiMessages, freeMode);
    }
    else if (playing)
    {
        int cursor = 0;
        runSamples (midiMessages, 0, numSamples, cursor);
    }
    else if (freeMode)
    {
        runFree (midiMessages, numSamples);
    }
    else
    {
        // Everything goes through while stopped; what a release must follow is noted.
        for (int i = 0; i < input.size(); ++i)
        {
            passedThrough.passed (input[i].data.data());
            handleEvent (input[i], nullptr, input[i].sample);
        }
    }

    publishSnapshot();
    return outcome;
}

bool SequencerEngine::chooseTempo (bool freeMode)
{
    const bool usable = hostTempo > 0.0 && std::isfinite (hostTempo);
    if (usable)
        lastUsableTempo = hostTempo;
    else if (!freeMode)
        return false; // a host that reports no usable tempo freezes the sequencer
    gridTempo = usable ? hostTempo : lastUsableTempo;
    return true;
}

void SequencerEngine::followLatchSwitch()
{
    // Read once per block, like every other setting.
    const bool latch = switchedOn (StemIndex::latch);
    if (latchOn && !latch)
        keyLatch.releaseLatched();
    latchOn = latch;
}

void SequencerEngine::runFree (juce::MidiBuffer& out, int numSamples)
{
    if (freeRunning &&
        (!exactlyEqual (gridTempo, freeTempo) || !exactlyEqual (sampleRate, freeRate)))
    {
        // A new tempo counts on from where the grids are, as a host's position does.
        freeAnchorPpq = freePpq();
        freeSamplesSinceAnchor = 0;
        freeTempo = gridTempo;
        freeRate = sampleRate;
    }

    int cursor = 0;
    int sample = 0;
    while (sample < numSamples)
    {
        if (freeRunning)
        {
            ppqPosition = freePpq();
            const int end = runSamples (out, sample, numSamples, cursor);
            if (freeRunning)
                freeSamplesSinceAnchor += end - sample;
            sample = end;
            continue;
        }

        // Waiting for a key: the events of one sample at a time, as while playing.
        if (cursor >= input.size())
            break;
        const int at = juce::jlimit (sample, numSamples - 1, input[cursor].sample);
        keyPressed = false;
        handleInputAt (cursor, at, at == numSamples - 1, &out);
        if (keyPressed && heldKeys.size() > 0)
        {
            startFreeRun();
            sample = at; // the events of this sample are taken; its grids play
        }
        else
        {
            sample = at + 1;
        }
    }
}

void SequencerEngine::takeEventsOfAnEmptyBlock (juce::MidiBuffer& out, bool freeMode)
{
    // Hosts send blocks of no samples only to deliver events between two periods. No time
    // passes: the events act at once, as they would at the next block's first sample, after
    // the note-offs due there (which that sample would send first, and so now will not send
    // again). A release is thus never lost, and the output is the same as without the empty
    // block.
    pendingNoteOffs.advance (out, 0, engineSample);
    int cursor = 0;
    keyPressed = false;
    handleInputAt (cursor, 0, true, &out);

    if (freeRunning && heldKeys.size() == 0)
        endFreeRun (out, 0); // the last key of a free run went up
    else if (freeMode && !freeRunning && keyPressed && heldKeys.size() > 0)
        startFreeRun(); // its first sample is the next block's
}

double SequencerEngine::freePpq() const
{
    // Computed from the sample count as a host computes its position, so that the grids meet
    // the same bar lines whatever the block size.
    if (freeSamplesSinceAnchor == 0)
        return freeAnchorPpq;
    return freeAnchorPpq + (double)freeSamplesSinceAnchor * freeTempo / 60.0 / freeRate;
}

void SequencerEngine::startFreeRun()
{
    // The first key is the transport's start: every grid at step 0, bars counted from here.
    freeRunning = true;
    freeAnchorPpq = 0.0;
    freeSamplesSinceAnchor = 0;
    freeTempo = gridTempo;
    freeRate = sampleRate;
    chainPlace = -1;
    barCount = (int)(value (StemIndex::globalRestncBar) - 1.0f);
    lastBarPhase = barPhaseOf (0.0);
    forgetDownbeats();
    restartEveryCycle();
}

void SequencerEngine::forgetDownbeats()
{
    for (auto& grid : grids)
    {
        grid.lastDownbeatSample = -1;
        grid.downbeatDue = false;
        grid.chordAtCycle.reset(); // the first cycle with keys after a start has a new chord
        grid.playedAheadSlot = -1; // a new start plays its first step at its start
    }
}

void SequencerEngine::forgetQuietSamples()
{
    for (auto& grid : grids)
        grid.quietSamples = 0;
}

void SequencerEngine::endFreeRun (juce::MidiBuffer& out, int sample)
{
    endSoundingNotes (out, sample);
    freeRunning = false;
    forgetDownbeats(); // the next start is a new downbeat
    restartEveryCycle();
}

bool SequencerEngine::readPosition (const HostPosition& position)
{
    transport.beginBlock (position);
    if (!transport.hasPosition())
        return false; // a host that never reports keeps the sequencer stopped

    hostTempo = transport.getTempo();
    ppqPosition = transport.getPpq();
    positionIsPlaying = transport.isPlaying();
    return true;
}

void SequencerEngine::countBarLine()
{
    const int period = juce::jmax (1, (int)value (StemIndex::globalRestncBar));
    const bool resync = (barCount + 1) % period == 0;
    if (resync && chainOn)
        queueNextInChain();
    if (pendingScene >= 0 && (resync || (int)liveValue (sceneChangeIndex) == SceneChange::bar))
    {
        // The new scene begins at its start, on this bar: a resync of its own, from which its
        // resync bars count.
        const int scene = pendingScene;
        pendingScene = -1;
        switchScene (scene);
        barCount = 0;
        restartEveryCycle();
        markSkippedDownbeats();
        return;
    }
    barCount = (barCount + 1) % period;
    if (barCount == 0)
    {
        restartEveryCycle();
        markSkippedDownbeats();
    }
}

void SequencerEngine::markSkippedDownbeats()
{
    // A grid delayed into the past restarts part-way into its cycle, past step 0. Its step 0
    // plays at the restart, unless the cycle's own wrap played it just before.
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        const bool playedJustBefore =
            grids[g].lastDownbeatSample >= 0 &&
            engineSample - grids[g].lastDownbeatSample <= grids[g].downbeatWindow;
        grids[g].downbeatDue = grids[g].delayOffset < 0 && !playedJustBefore;
    }
}

int SequencerEngine::runSamples (juce::MidiBuffer& out, int from, int numSamples, int& cursor)
{
    // ppqPosition is the position at sample `from`.
    const double quarterNotesPerSample = beatsPerSecond / clockRate();

    // A bar line is a sample whose bar phase is not above the previous one: the transport start,
    // a new bar, or a jump back. Within the block the phase only drops where the position
    // reaches the next multiple of four quarter notes, so that point is computed, not searched.
    auto nextBarAfter = [] (double ppq)
    { return 4.0 * (std::floor ((ppq + barPhaseTolerance) / 4.0) + 1.0) - barPhaseTolerance; };
    double nextBar = nextBarAfter (ppqPosition);
    // Positions only grow within a block: a bar line inside it is one the last sample reaches.
    const double lastPpq = ppqPosition + (numSamples - 1 - from) * quarterNotesPerSample;

    for (int i = from; i < numSamples;)
    {
        const double ppq = ppqPosition + (i - from) * quarterNotesPerSample;
        if (i == from)
        {
            if (lastBarPhase >= barPhaseOf (ppq))
                countBarLine();
        }
        else if (ppq >= nextBar)
        {
            countBarLine();
            nextBar = nextBarAfter (ppq);
        }

        pendingNoteOffs.advance (out, i, engineSample);
        handleInputAt (cursor, i, i == numSamples - 1, &out);
        if (freeRunning && heldKeys.size() == 0)
        {
            // The last key of a free run went up: the grids stop here.
            endFreeRun (out, i);
            return i + 1;
        }
        advanceGrids (i, out);
        ++engineSample;
        ++i;

        // Most samples change nothing but counters; jump straight to the next one that can.
        int quiet = numSamples - i;
        if (quiet == 0)
            break;
        for (size_t g = 0; g < (size_t)numGrids; ++g)
            quiet = juce::jmin (quiet, grids[g].quietSamples);
        if (cursor < input.size())
            quiet = juce::jmin (quiet, input[cursor].sample - i, numSamples - 1 - i);
        quiet = (int)juce::jmin<juce::int64> (quiet, pendingNoteOffs.nextDue() - engineSample);
        if (lastPpq >= nextBar)
            quiet = juce::jmin (quiet, firstSampleAtOrAfter (nextBar, from, i, numSamples) - i);
        if (quiet > 0)
        {
            skipQuietSamples (quiet);
            i += quiet;
        }
    }

    if (numSamples > from)
        lastBarPhase = barPhaseOf (lastPpq);
    return numSamples;
}

int SequencerEngine::firstSampleAtOrAfter (double ppqTarget, int origin, int from,
                                           int numSamples) const
{
    // The first sample whose position, computed exactly as the sample loop computes it from the
    // origin's, reaches the target. The division only gives a starting guess; the comparisons
    // decide.
    const double quarterNotesPerSample = beatsPerSecond / clockRate();
    auto reaches = [&] (int i)
    { return ppqPosition + (i - origin) * quarterNotesPerSample >= ppqTarget; };

    const double guess = origin + std::ceil ((ppqTarget - ppqPosition) / quarterNotesPerSample);
    int i = std::isfinite (guess) ? (int)juce::jlimit ((double)from, (double)numSamples, guess)
                                  : numSamples;
    while (i > from && reaches (i - 1))
        --i;
    while (i < numSamples && !reaches (i))
        ++i;
    return i;
}

void SequencerEngine::skipQuietSamples (int count)
{
    for (size_t g = 0; g < (size_t)numGrids; ++g)
        advanceQuietly (g, count);
    engineSample += count;
}

void SequencerEngine::advanceQuietly (size_t g, int count)
{
    auto& clock = grids[g];
    // Samples known to change nothing but the counters: inside the current step, before any wrap
    // and before the note timer runs out (see quietSamplesAhead).
    jassert (clock.quietSamples >= count);
    clock.quietSamples -= count;
    if (clock.noteTimer != -1)
        clock.noteTimer += count;
    clock.cycleCounter += count;
    clock.delayedPosition += count;
}

void SequencerEngine::advanceGrids (int sample, juce::MidiBuffer& out)
{
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        auto& clock = grids[g];
        if (clock.quietSamples > 0)
        {
            advanceQuietly (g, 1);
            continue;
        }

        findCurrentStep ((int)g);

        if (clock.noteTimer != -1)
        {
            const int length = juce::jmax (1, clock.tables.noteLength[(size_t)clock.currentStep]);
            int next = clock.noteTimer + 1;
            if (next >= length)
                next %= length;
            clock.noteTimer = next;
            if (next == 0)
            {
                clock.noteTimer = -1;
                clock.noteSounding = false;
            }
        }

        if (clock.ratchet.active)
            playRatchetNoteIfDue ((int)g, sample, out);
        if (clock.late.active || clock.early.active)
            playNudgedStepsIfDue ((int)g, sample, out);

        if (clock.stepOffset == 0)
            stepEvent ((int)g, clock.currentStep, sample, out);
        else if (clock.downbeatDue)
            stepEvent ((int)g, 0, sample, out); // step 0 a negative delay would skip
        clock.downbeatDue = false;

        // Counter and delayed position both advance by one and wrap with the cycle; stepping them
        // here gives the same values as computing them from the counter, without a division.
        const int cycle = clock.tables.cycleSamples;
        clock.cycleCounter = clock.cycleCounter + 1 >= cycle ? 0 : clock.cycleCounter + 1;
        clock.delayedPosition = clock.delayedPosition + 1 >= cycle ? 0 : clock.delayedPosition + 1;

        clock.quietSamples = quietSamplesAhead ((int)g);
    }
}

int SequencerEngine::quietSamplesAhead (int grid) const
{
    const auto& clock = grids[(size_t)grid];
    const int step = clock.currentStep;
    if (step < 0 || step >= clock.stepsInUse)
        return 0;

    const auto& t = clock.tables;
    const int start = clock.stepStart[(size_t)step];
    const int position = clock.delayedPosition;
    if (position <= start)
        return 0;

    // The next samples stay strictly inside the current step (no new step, no search), the
    // counter and the position do not wrap, and the note timer does not run out.
    int quiet = start + t.stepLength[(size_t)step] - position;
    quiet =
        juce::jmin (quiet, t.cycleSamples - 1 - position, t.cycleSamples - 1 - clock.cycleCounter);
    if (clock.noteTimer != -1)
        quiet =
            juce::jmin (quiet, juce::jmax (1, t.noteLength[(size_t)step]) - 1 - clock.noteTimer);
    // Up to the sample before the next ratchet note or nudged step.
    if (clock.ratchet.active)
        quiet = (int)juce::jmin<juce::int64> (quiet, clock.ratchet.nextStart() - engineSample - 1);
    if (clock.late.active)
        quiet = (int)juce::jmin<juce::int64> (quiet, clock.late.due - engineSample - 1);
    if (clock.early.active)
        quiet = (int)juce::jmin<juce::int64> (quiet, clock.early.due - engineSample - 1);
    return juce::jmax (0, quiet);
}

void SequencerEngine::findCurrentStep (int g)
{
    auto& clock = grids[(size_t)g];
    const auto& t = clock.tables;
    const int position = clock.delayedPosition;

    // The position moves one sample at a time, so it is nearly always still inside the step
    // found last time; only then is the result of the full search below known without it.
    const int current = clock.currentStep;
    if (current >= 0 && current < clock.stepsInUse)
    {
        const int start = clock.stepStart[(size_t)current];
        if (start < position && position < start + t.stepLength[(size_t)current])
        {
            clock.stepOffset = position - start;
            return;
        }
    }

    int acc = 0;
    for (int j = 0; j < clock.stepsInUse; ++j)
    {
        clock.stepOffset = position - acc;
        if (clock.stepOffset == 0 || (acc < position && position < acc + t.stepLength[(size_t)j]))
        {
            clock.currentStep = j;
            return;
        }
        acc += t.stepLength[(size_t)j];
    }
}

int SequencerEngine::positionFor (int g, int counter) const
{
    return StepTables::delayedPosition (counter, grids[(size_t)g].delayOffset,
                                        grids[(size_t)g].tables.cycleSamples);
}

void SequencerEngine::refreshTablesIfInputsChanged()
{
    if (!(gridTempo > 0.0) || !std::isfinite (gridTempo))
    {
        forgetQuietSamples();
        return;
    }

    // Most blocks change nothing: a grid's settings are read again only after a change of its
    // own or a global one, and the stretch of quiet samples of every other grid, which only its
    // tables and its own state decide, carries on into the block.
    const bool clockChanged = tableInputsStale || !exactlyEqual (gridTempo, tableInputsTempo) ||
                              !exactlyEqual (sampleRate, tableInputsRate);
    if (clockChanged)
        takeClock();

    for (int g = 0; g < numGrids; ++g)
    {
        const auto generation = tableInputsGeneration[(size_t)g].load (std::memory_order_acquire);
        if (!clockChanged && generation == grids[(size_t)g].settingsSeen)
            continue;
        grids[(size_t)g].settingsSeen = generation;
        rebuildGrid (g, readGridSettings (g));
    }
}

void SequencerEngine::takeClock()
{
    bpm = (float)gridTempo;
    // In double precision, as hosts and the transport reader count positions: a position summed
    // sample by sample from a single-precision rate would drift from theirs by a sample's worth
    // within a long block, and a bar line would then land on another sample than at a block
    // start.
    beatsPerSecond = gridTempo / 60.0;
    halfBeatSamples = (int)(sampleRate * 0.5 / (gridTempo / 60.0));
    tableInputsStale = false;
    tableInputsTempo = gridTempo;
    tableInputsRate = sampleRate;
}

GridSettings SequencerEngine::readGridSettings (int g) const
{
    GridSettings settings;
    settings.speedUnit = value (StemIndex::speed, g);
    settings.durUnit = value (StemIndex::dur, g);
    settings.numSteps = value (StemIndex::gridNum, g);
    settings.gridShuffle = value (StemIndex::gridShuffle, g);
    settings.globalShuffle = value (StemIndex::shuffle);
    for (int s = 0; s < numSteps; ++s)
        settings.blockState[(size_t)s] = value (StemIndex::block, g, s);
    return settings;
}

void SequencerEngine::rebuildGrid (int g, const GridSettings& settings)
{
    auto& clock = grids[(size_t)g];
    clock.quietSamples = 0; // the tables may change: the grid looks afresh

    const bool tablesRecomputed = recomputeTablesIfInputsDiffer (clock, settings);
    // The step count is taken once per block, like every other setting.
    placeStepStarts (clock, StepTables::activeSteps (settings.numSteps), tablesRecomputed);

    const double delaySamples = value (StemIndex::gridDelay, g) * 0.01 * halfBeatSamples;
    clock.delayOffset = StepTables::delayOffset (delaySamples);
    clock.downbeatWindow = (juce::int64)std::ceil (std::abs (delaySamples));

    // The counter keeps running across table changes and wraps at the new length.
    clock.cycleCounter %= clock.tables.cycleSamples;
    clock.delayedPosition = positionFor (g, clock.cycleCounter);
}

bool SequencerEngine::recomputeTablesIfInputsDiffer (GridClock& clock,
                                                     const GridSettings& settings) const
{
    auto& cache = clock.tableInputs;
    const bool unchanged = cache.valid && exactlyEqual (cache.sampleRate, sampleRate) &&
                           exactlyEqual (cache.bpm, bpm) &&
                           std::memcmp (&cache.settings, &settings, sizeof (settings)) == 0;
    if (unchanged)
        return false;
    StepTables::computeGrid (settings, sampleRate, bpm, clock.tables);
    cache = {settings, sampleRate, bpm, true};
    clock.tablesChanged = true;
    return true;
}

void SequencerEngine::placeStepStarts (GridClock& clock, int stepsInUse, bool tablesRecomputed)
{
    if (tablesRecomputed || stepsInUse != clock.stepsInUse)
        clock.stepStartsChanged = true;
    clock.stepsInUse = stepsInUse;
    int start = 0;
    for (int j = 0; j < clock.stepsInUse; ++j)
    {
        clock.stepStart[(size_t)j] = start;
        start += clock.tables.stepLength[(size_t)j];
    }
}

void SequencerEngine::settingsChanged (int grid)
{
    if (grid >= 0 && grid < numGrids)
    {
        tableInputsGeneration[(size_t)grid].fetch_add (1, std::memory_order_release);
        return;
    }
    for (auto& generation : tableInputsGeneration)
        generation.fetch_add (1, std::memory_order_release);
}

void SequencerEngine::restartEveryCycle()
{
    forgetQuietSamples();
    for (int g = 0; g < numGrids; ++g)
    {
        auto& clock = grids[(size_t)g];
        // The cycles are counted again from here. What the cycle cut short had still to play
        // (a ratchet's notes, a step nudged later, a step planned ahead) is not played; a step
        // 0 nudged earlier that played just before has played for the cycle beginning here.
        const bool downbeatPlayedAhead = clock.playedAheadSlot == 0;
        clock.playedAheadSlot = downbeatPlayedAhead ? 0 : -1;
        clock.late.active = false;
        clock.early.active = false;
        clock.plannedSlot = -1;
        clock.cycleIndex = downbeatPlayedAhead ? 0 : -1;
        if (!downbeatPlayedAhead)
            clock.cycleStartedAt = std::numeric_limits<juce::int64>::min() / 2;
        clock.previousPlayed = false;
        clock.turn = 0;
        clock.ratchet.active = false;
        grids[(size_t)g].currentStep = grids[(size_t)g].stepsInUse - 1;
        grids[(size_t)g].cycleCounter = 0;
        grids[(size_t)g].delayedPosition = positionFor (g, 0);
        grids[(size_t)g].stepOffset =
            grids[(size_t)g].tables.stepLength[(size_t)grids[(size_t)g].currentStep];
    }
}

bool SequencerEngine::isOwnOutputChannel (int channel) const
{
    for (int g = 0; g < numGrids; ++g)
        if (channel == (int)value (StemIndex::gridMidiRoute, g))
            return true;
    return false;
}

void SequencerEngine::handleEvent (const InputEvents::Event& event, juce::MidiBuffer* out,
                                   int sample)
{
    if (out != nullptr)
        passWhilePlaying (event, *out, sample);

    const auto* data = event.data.data();
    const int kind = data[0] & 0xF0;
    auto& ignoredOnChannel = ignoredKeys[(size_t)(data[0] & 0x0F)];
    if (PassThroughReleases::isPanic (data))
        ignoredOnChannel.reset();
    if (kind == 0xC0)
    {
        // Programs 0..7 pick scenes A..H, from the keyboard's channel, not a grid's own.
        if (data[1] < numScenes && switchedOn (StemIndex::programChangeScenes) &&
            !isOwnOutputChannel ((data[0] & 0x0F) + 1))
            requestScene (data[1]);
        return;
    }
    if (kind != 0x80 && kind != 0x90)
        return;

    const int note = data[1] & 0x7F;
    if (kind == 0x90 && data[2] != 0)
    {
        // Our own output channels are never taken as a new key; the editor is told why
        // nothing plays.
        if (!isOwnOutputChannel ((data[0] & 0x0F) + 1))
        {
            keyLatch.press (juce::MidiMessage (data[0], note, data[2]), latchOn);
            keyPressed = true;
        }
        else
        {
            ignoredOnChannel.set ((size_t)note);
        }
        return;
    }

    // A release is taken whatever its channel: a grid routed to the keyboard's channel after
    // the key went down must not leave it held.
    ignoredOnChannel.reset ((size_t)note);
    keyLatch.release (note, latchOn);
}

void SequencerEngine::passWhilePlaying (const InputEvents::Event& event, juce::MidiBuffer& out,
                                        int sample)
{
    const auto* data = event.data.data();
    if (PassThroughReleases::isPanic (data))
    {
        // A panic ends our notes too, and goes on to the instruments downstream; a flood of
        // them is passed once per channel and block.
        endSoundingNotes (out, sample);
        passedThrough.passed (data);
        const auto bit = 1u << ((data[0] & 0x0F) + (data[1] == 123 ? 16 : 0));
        if ((panicsPassed & bit) == 0)
            out.addEvent (data, 3, sample);
        panicsPassed |= bit;
        return;
    }

    if (passedThrough.takeRelease (data))
        out.addEvent (data, 3, sample);
}

void SequencerEngine::endSoundingNotes (juce::MidiBuffer& out, int sample)
{
    pendingNoteOffs.flush (out, sample);
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        grids[g].noteTimer = -1;
        grids[g].noteSounding = false;
        grids[g].ratchet.active = false; // what a panic ended does not go on
        grids[g].quietSamples = 0; // the note timer changed: every grid looks afresh
    }
}

void SequencerEngine::handleInputAt (int& cursor, int sampleNum, bool takeAllRemaining,
                                     juce::MidiBuffer* out)
{
    // Events before the block are taken at its first sample, events past its end at its last.
    // In the order the events came: an off then an on re-strikes a key, an on then an off at
    // the same sample is a press that ended.
    while (cursor < input.size() && (takeAllRemaining || input[cursor].sample <= sampleNum))
        handleEvent (input[cursor++], out, sampleNum);
}

// A nudge moves a step by its share of the slot's length, rounded toward zero. A step nudged
// later is chosen at its slot's start and plays when due; one nudged earlier is chosen at the
// start of the slot before (planNextSlot) and plays then, so that step 0 plays at the end of
// the cycle before. Either way each slot plays its step once per cycle. The first slot after a
// start has no slot before it and plays on time. A resync cuts its cycle short: what that cycle
// had still to play (a step nudged later, a ratchet's notes) is dropped, and a step 0 that
// played early for the cycle the resync begins is not played again (its condition was looked
// at by the count before the resync).
void SequencerEngine::stepEvent (int g, int slot, int sample, juce::MidiBuffer& out)
{
    auto& clock = grids[(size_t)g];
    const int direction = (int)value (StemIndex::direction, g);

    if (clock.late.active) // the slot before ran short of time for it (its tables changed)
    {
        clock.late.active = false;
        fireStep (g, clock.late.slot, clock.late.step, direction, sample, out, true);
    }
    if (clock.playedAheadSlot == slot)
    {
        // Its step played before the slot began, nudged earlier: once per cycle.
        clock.playedAheadSlot = -1;
        planNextSlot (g, slot, direction);
        return;
    }

    // The slot gives the timing, the step played in it everything else.
    int s = 0;
    if (clock.plannedSlot == slot)
    {
        s = clock.plannedStep;
        clock.plannedSlot = -1;
    }
    else
    {
        s = stepForSlot (g, slot, direction);
    }
    clock.early.active = clock.early.active && clock.early.slot != slot; // it plays now
    planNextSlot (g, slot, direction); // after this slot's step: the direction keeps its order

    const int offset = nudgeOffset (lanes().steps[(size_t)g][(size_t)s].nudge,
                                    clock.tables.stepLength[(size_t)slot]);
    if (offset > 0)
    {
        clock.late = {true, slot, s, engineSample + offset};
        return;
    }
    // A step nudged earlier that could not be planned ahead (the first after a start) plays at
    // its slot's start.
    fireStep (g, slot, s, direction, sample, out, offset != 0);
}

void SequencerEngine::planNextSlot (int g, int slot, int direction)
{
    auto& clock = grids[(size_t)g];
    if (!clock.nudgesEarlier)
        return;
    const auto& t = clock.tables;
    const bool nextInCycle = slot + 1 < clock.stepsInUse && t.stepLength[(size_t)slot + 1] > 0;
    const int next = nextInCycle ? slot + 1 : 0;
    const int samplesToNext =
        (nextInCycle ? clock.stepStart[(size_t)next] : t.cycleSamples) - clock.delayedPosition;
    if (samplesToNext <= 0)
        return;

    const int step = stepForSlot (g, next, direction);
    clock.plannedSlot = next;
    clock.plannedStep = step;
    const int offset =
        nudgeOffset (lanes().steps[(size_t)g][(size_t)step].nudge, t.stepLength[(size_t)next]);
    // Earlier, but never before the sample after this slot's start: the step is chosen here.
    if (offset < 0)
        clock.early = {true, next, step, engineSample + juce::jmax (1, samplesToNext + offset)};
}

void SequencerEngine::playNudgedStepsIfDue (int g, int sample, juce::MidiBuffer& out)
{
    auto& clock = grids[(size_t)g];
    const int direction = (int)value (StemIndex::direction, g);
    if (clock.late.active && engineSample >= clock.late.due)
    {
        clock.late.active = false;
        fireStep (g, clock.late.slot, clock.late.step, direction, sample, out, true);
    }
    if (clock.early.active && engineSample >= clock.early.due)
    {
        const auto early = clock.early;
        clock.early.active = false;
        clock.plannedSlot = -1;
        clock.playedAheadSlot = early.slot;
        fireStep (g, early.slot, early.step, direction, sample, out, true);
    }
}

int SequencerEngine::nudgeOffset (int nudge, int slotLength)
{
    // Toward zero: half a step either way stays inside the step and its neighbour's half.
    return (int)((juce::int64)nudge * juce::jmax (0, slotLength) / 100);
}

void SequencerEngine::summariseLanes()
{
    const auto& playing = lanes();
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        grids[g].nudgesEarlier = false;
        for (const auto& step : playing.steps[g])
            grids[g].nudgesEarlier = grids[g].nudgesEarlier || step.nudge < 0;
    }
}

void SequencerEngine::fireStep (int g, int slot, int s, int direction, int sample,
                                juce::MidiBuffer& out, bool nudged)
{
    auto& clock = grids[(size_t)g];
    if (slot == 0)
    {
        clock.lastDownbeatSample = engineSample;
        beginCycle (g);
    }

    const auto& lane = lanes().steps[(size_t)g][(size_t)s];
    const float state = value (StemIndex::block, g, s);
    const bool mayPlay =
        exactlyEqual (state, StepState::on) || exactlyEqual (state, StepState::chance);

    // A step's own chance replaces the grid's in the same draw, so the sequence of draws does
    // not depend on the lanes.
    bool trigger = exactlyEqual (state, StepState::on) ||
                   (exactlyEqual (state, StepState::chance) &&
                    (float)audioRandom.nextInt (100) <
                        (lane.chance > 0 ? (float)lane.chance : value (StemIndex::event, g)));

    // A condition is looked at only on a step that could play; whether it then played (its
    // chance included) is what the next "previous" asks.
    if (lane.condition != Condition::always && mayPlay)
    {
        trigger = trigger && conditionHolds (g, lane.condition);
        clock.previousPlayed = trigger;
    }

    // A muted grid keeps its clock (and its chance draws) but sends nothing; the soloed grid
    // plays even when muted.
    const int solo = soloGrid.load (std::memory_order_relaxed);
    if (solo != -1 && solo != g)
        return;
    if (solo != g && switchedOn (StemIndex::mute, g))
        return;

    const int channel = juce::jlimit (1, 16, (int)value (StemIndex::gridMidiRoute, g));
    // The controller goes out at every step start that has a value, played or not, ahead of
    // the note it may shape.
    if (lane.cc >= 0 && outputHasRoom (out, 0))
        out.addEvent (
            juce::MidiMessage::controllerEvent (
                channel, juce::jlimit (0, 119, (int)value (StemIndex::ccNumber, g)), lane.cc),
            sample);

    if (!trigger)
        return;

    HeldKeys::Key key;
    if (switchedOn (StemIndex::sortedOrFirstEmptySelect)) // "FirstIn"
    {
        key = heldKeys.slot (g);
        if (!key.isOccupied())
            return;
    }
    else
    {
        if (heldKeys.size() <= g)
            return;
        key = heldKeys.sortedKey (g);
    }

    // The octave and the step's pitch keep the low seven bits, i.e. modulo 128: note 120 one
    // octave up is note 4, as MIDI itself would wrap it.
    const int note = (key.note + 12 * (int)value (StemIndex::octave, g) + lane.pitch) & 0x7F;

    int velocity = key.velocity;
    if (!switchedOn (StemIndex::globalInOrFixedVel))
    {
        const float v =
            value (StemIndex::velGridButton, g, s) * (value (StemIndex::vel, g) / 90.0f) / 127.0f;
        velocity = juce::jlimit (0, 127, juce::roundToInt (127.0f * juce::jlimit (0.0f, 1.0f, v)));
    }

    int length = juce::jmax (1, clock.tables.noteLength[(size_t)slot]);

    // A ratchet splits the slot's length evenly: note k of n starts k * length / n samples in
    // (rounded down), and each note ends by the next one's start, so that no two overlap. A step
    // shorter than its notes plays one note per sample.
    const int span = juce::jmax (1, clock.tables.stepLength[(size_t)slot]);
    // The note table cuts a note at the next step that is on, in forward order; in any other
    // order the next step played is not that one, so a note ends with its slot instead.
    if (direction != PlayDirection::forward)
        length = juce::jmin (length, span);
    const int count = juce::jmin (lane.ratchet, span);
    clock.ratchet.active = false;
    if (count > 1)
    {
        clock.ratchet = {true, 1, count, span, engineSample, note, velocity, channel, length};
        length = (int)juce::jmin<juce::int64> (length, clock.ratchet.nextStart() - engineSample);
    }

    // A nudge moves a note off the place the note table cut it for: a nudged note, and the
    // note after one, end the grid's sounding note first.
    if ((nudged || clock.lastNoteNudged) && clock.lastNote >= 0 && clock.lastNoteDue > engineSample)
        pendingNoteOffs.endNote (clock.lastNote, out, sample);
    clock.lastNoteNudged = nudged;

    if (!startNote (g, note, velocity, channel, length, sample, out))
        clock.ratchet.active = false;
}

bool SequencerEngine::startNote (int g, int note, int velocity, int channel, int length, int sample,
                                 juce::MidiBuffer& out)
{
    pendingNoteOffs.endNote (note, out, sample); // retrigger

    // Never send a note whose end cannot be scheduled, nor one whose end might not fit in the
    // block's output.
    if (pendingNoteOffs.isFull() || !outputHasRoom (out, 1))
        return false;

    out.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8)velocity), sample);
    grids[(size_t)g].noteTimer = 1;
    grids[(size_t)g].lastNote = note;
    grids[(size_t)g].lastNoteDue = engineSample + length;
    pendingNoteOffs.add (note, engineSample + length, channel);
    grids[(size_t)g].noteSounding = true;
    return true;
}

bool SequencerEngine::outputHasRoom (const juce::MidiBuffer& out, int newNotes) const
{
    // A MidiBuffer keeps each message after its sample position (4 bytes) and size (2). The
    // block's input releases may all go through (those that passed earlier count twice).
    constexpr int messageBytes = 4 + 2 + 3;
    const int mustFit = 1 + newNotes + pendingNoteOffs.size() + input.releases();
    return out.data.size() + messageBytes * mustFit <= maxOutputBytes;
}

void SequencerEngine::playRatchetNoteIfDue (int g, int sample, juce::MidiBuffer& out)
{
    auto& clock = grids[(size_t)g];
    auto& ratchet = clock.ratchet;
    // The notes go on to the last (a nudge may take them past the slot's end) unless the grid
    // starts another note first, or a restart or a panic ends them.
    if (engineSample < ratchet.nextStart())
        return;

    const auto start = ratchet.nextStart();
    ++ratchet.next;
    const auto length = juce::jmin<juce::int64> (ratchet.length, ratchet.nextStart() - start);
    ratchet.active = ratchet.next < ratchet.count;
    if (!startNote (g, ratchet.note, ratchet.velocity, ratchet.channel,
                    (int)juce::jmax<juce::int64> (1, length), sample, out))
        ratchet.active = false;
}

int SequencerEngine::stepForSlot (int g, int slot, int direction)
{
    auto& clock = grids[(size_t)g];
    const int steps = juce::jmax (1, clock.stepsInUse);
    switch (direction)
    {
    case PlayDirection::reverse:
        return juce::jlimit (0, steps - 1, steps - 1 - slot);
    case PlayDirection::pendulum:
    {
        if (steps < 2)
            return 0;
        const juce::int64 period = 2 * (steps - 1);
        const int place = (int)(clock.turn++ % period);
        return place < steps ? place : (int)period - place;
    }
    case PlayDirection::random:
        return directionRandom.nextInt (steps);
    case PlayDirection::forward:
    default:
        return slot;
    }
}

void SequencerEngine::beginCycle (int g)
{
    auto& clock = grids[(size_t)g];
    // A step at position 0 can fire on two samples in a row (a fractional delay): one cycle.
    if (engineSample - clock.cycleStartedAt > 1)
        ++clock.cycleIndex;
    clock.cycleStartedAt = engineSample;

    const auto& keys = heldChord();
    clock.newChordCycle = keys != clock.chordAtCycle;
    clock.chordAtCycle = keys;
}

std::bitset<128> SequencerEngine::heldChord()
{
    if (chordVersion != heldKeys.version())
    {
        chordVersion = heldKeys.version();
        chord.reset();
        for (int i = 0; i < heldKeys.size(); ++i)
            chord.set ((size_t)(heldKeys.sortedKey (i).note & 0x7F));
    }
    return chord;
}

bool SequencerEngine::conditionHolds (int g, int code) const
{
    const auto& clock = grids[(size_t)g];
    // A step that plays before slot 0 first did after a restart (a delayed grid) is in the
    // first cycle.
    const int cycleNumber = juce::jmax (0, clock.cycleIndex);
    const auto condition = Condition::decode (code);
    switch (condition.kind)
    {
    case Condition::cycle:
        return cycleNumber % condition.b == condition.a - 1;
    case Condition::first:
        return cycleNumber == 0;
    case Condition::notFirst:
        return cycleNumber != 0;
    case Condition::previous:
        return clock.previousPlayed;
    case Condition::notPrevious:
        return !clock.previousPlayed;
    case Condition::fill:
        return switchedOn (StemIndex::fill);
    case Condition::notFill:
        return !switchedOn (StemIndex::fill);
    case Condition::atLeastKeys:
        return heldKeys.size() >= condition.keys;
    case Condition::newChord:
        return clock.newChordCycle;
    case Condition::always:
    default:
        return true;
    }
}

void SequencerEngine::adoptScene (int scene)
{
    if (!SceneBank::isScene (scene))
        return;
    adoptRequest.store (((juce::uint64)++adoptSerial << 8) | (juce::uint64)scene,
                        std::memory_order_release);
}

void SequencerEngine::takeSceneMessages()
{
    const auto adopt = adoptRequest.load (std::memory_order_acquire);
    if (adopt != adoptSeen)
    {
        adoptSeen = adopt;
        const int scene = (int)(adopt & 0xFF);
        playingScene = liveScene = scene;
        pendingScene = -1;
        chainPlace = -1;
        sceneParamSeen = scene;
        ++switchGeneration;
        switchReport.store (pack ({switchGeneration, scene}), std::memory_order_release);
        handledSeen = pack ({switchGeneration, scene});
        overlayScene = -1;
        rereadEveryGrid();
    }

    // Acquire: the live values, lanes and bank the message thread set before it said so are
    // seen from here on; the mailboxes are taken after it for that reason.
    const auto handled = handledReport.load (std::memory_order_acquire);
    if (lanesMailbox.take())
        summariseLanes();
    const bool bankChanged = sceneMailbox.take();
    bool reread = bankChanged && overlayScene >= 0;
    if (handled != handledSeen && unpack (handled).generation <= switchGeneration &&
        unpack (handled).generation >= unpack (handledSeen).generation)
    {
        handledSeen = handled;
        liveScene = unpack (handled).scene;
    }
    // The live values take over only once the message thread has answered the latest switch:
    // with a newer one unanswered, it may be writing them for that one right now.
    if (overlayScene >= 0 && overlayScene == liveScene &&
        unpack (handledSeen).generation == switchGeneration)
    {
        overlayScene = -1;
        reread = true;
    }
    if (reread)
    {
        summariseLanes();
        rereadEveryGrid();
    }

    const bool chain = !exactlyEqual (liveValue (sceneChainIndex), 0.0f);
    if (chain && !chainOn)
        chainPlace = -1; // the next resync plays the chain's first scene
    chainOn = chain;

    // While a switch is being handed off, the "Scene" parameter still shows the scene before
    // it: only a change made after the hand-off is a request.
    if (unpack (handledSeen).generation == switchGeneration)
    {
        const int asked = (int)liveValue (sceneIndex);
        if (asked != sceneParamSeen)
        {
            sceneParamSeen = asked;
            requestScene (asked);
        }
    }

    // Nothing to keep in time while the grids stand still.
    if (!gridsRunning() && pendingScene >= 0)
    {
        const int scene = pendingScene;
        pendingScene = -1;
        switchScene (scene);
    }
}

void SequencerEngine::requestScene (int scene)
{
    if (!SceneBank::isScene (scene))
        return;
    if (!gridsRunning() || (int)liveValue (sceneChangeIndex) == SceneChange::now)
    {
        pendingScene = -1;
        switchScene (scene);
        return;
    }
    pendingScene = scene == playingScene ? -1 : scene;
}

void SequencerEngine::queueNextInChain()
{
    const auto& chain = sceneMailbox.current().chain;
    if (chain.length <= 0 || pendingScene >= 0)
        return;
    chainPlace = (chainPlace + 1) % chain.length;
    const int scene = chain.scenes[(size_t)chainPlace];
    pendingScene = scene == playingScene ? -1 : scene;
}

void SequencerEngine::switchScene (int scene)
{
    if (scene == playingScene)
        return;
    playingScene = scene;
    // From the bank even when the live values held this scene a moment ago: the message thread
    // may be setting them to another one now, and a scene is read whole or not at all.
    overlayScene = scene;
    sceneParamSeen = scene;
    ++switchGeneration;
    switchReport.store (pack ({switchGeneration, scene}), std::memory_order_release);

    // What the scene before still had to play in its steps (a ratchet's notes, a nudged step,
    // a step chosen ahead) is not played; the notes sounding end when they were due.
    for (auto& clock : grids)
    {
        clock.ratchet.active = false;
        clock.late.active = false;
        clock.early.active = false;
        clock.plannedSlot = -1;
        clock.playedAheadSlot = -1;
    }
    summariseLanes();
    rereadEveryGrid();
}

void SequencerEngine::rereadEveryGrid()
{
    if (!(gridTempo > 0.0) || !std::isfinite (gridTempo) || tableInputsStale)
    {
        tableInputsStale = true; // read at the next block that can
        return;
    }
    for (int g = 0; g < numGrids; ++g)
        rebuildGrid (g, readGridSettings (g));
}

void SequencerEngine::stopFlush (juce::MidiBuffer& out)
{
    pendingNoteOffs.flush (out, 0);
    keyLatch.stop (latchOn);
    forgetDownbeats(); // a new start is a new downbeat
    for (int g = 0; g < numGrids; ++g)
    {
        grids[(size_t)g].noteTimer = -1;
        grids[(size_t)g].noteSounding = false;
    }
}

void SequencerEngine::publishSnapshot()
{
    constexpr auto relaxed = std::memory_order_relaxed;
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        const auto& t = grids[g].tables;
        snapshot.currentStep[g].store (grids[g].currentStep, relaxed);
        snapshot.noteSounding[g].store (grids[g].noteSounding, relaxed);
        snapshot.delayedPosition[g].store (grids[g].delayedPosition, relaxed);
        if (keysPublished != heldKeys.version()) // the keys' notes change only with the keys
        {
            snapshot.sortedNote[g].store (heldKeys.sortedNoteFor ((int)g), relaxed);
            snapshot.slotNote[g].store (heldKeys.slotNoteFor ((int)g), relaxed);
        }
        if (grids[g].tablesChanged) // the tables' figures change only with the tables
        {
            snapshot.stepSamples[g].store (t.stepSamples, relaxed);
            snapshot.noteSamples[g].store (t.noteSamples, relaxed);
            snapshot.cycleSamples[g].store (t.cycleSamples, relaxed);
            for (size_t s = 0; s < (size_t)numSteps; ++s)
            {
                snapshot.stepLength[g][s].store (t.stepLength[s], relaxed);
                snapshot.noteLength[g][s].store (t.noteLength[s], relaxed);
            }
            grids[g].tablesChanged = false;
        }
    }
    keysPublished = heldKeys.version();
    snapshot.hostPlaying.store (hostPlaying || freeRunning, relaxed);
    snapshot.tempo.store (hostTempo, relaxed);
    snapshot.barCount.store (barCount, relaxed);
    snapshot.playingScene.store (playingScene, relaxed);
    snapshot.queuedScene.store (pendingScene, relaxed);
    publishReachableSteps();
    juce::uint32 ignoredChannels = 0;
    for (size_t c = 0; c < ignoredKeys.size(); ++c)
        if (ignoredKeys[c].any())
            ignoredChannels |= 1u << c;
    snapshot.ignoredInputChannels.store (ignoredChannels, relaxed);
    publishLatchedKeys();
}

void SequencerEngine::publishLatchedKeys()
{
    // A release under latch changes no held key's note, so the held keys' version does not
    // tell; the latch's own does.
    if (latchPublished == keyLatch.version())
        return;
    latchPublished = keyLatch.version();
    for (size_t word = 0; word < snapshot.latchedKeys.size(); ++word)
    {
        unsigned bits = 0;
        for (unsigned bit = 0; bit < EngineSnapshot::keysPerWord; ++bit)
            if (keyLatch.isLatchedOnly ((int)(word * EngineSnapshot::keysPerWord + bit)))
                bits |= 1u << bit;
        snapshot.latchedKeys[word].store (bits, std::memory_order_relaxed);
    }
}

void SequencerEngine::publishReachableSteps()
{
    // Every grid starts again at each resync: a step that would start after it never plays
    // (a 32-step grid of 16th notes resyncing every bar never reaches step 17).
    if (!(hostTempo > 0.0) || !std::isfinite (hostTempo))
        return;
    const auto bars = juce::jmax (1.0f, value (StemIndex::globalRestncBar));
    // Computed again only when what it is computed from changed: the period, the tempo and the
    // rate for every grid, a grid's step starts for that grid.
    const bool periodChanged = !exactlyEqual (bars, reachableBars) ||
                               !exactlyEqual (hostTempo, reachableTempo) ||
                               !exactlyEqual (clockRate(), reachableRate);
    reachableBars = bars;
    reachableTempo = hostTempo;
    reachableRate = clockRate();
    const double periodSamples = (double)bars * 4.0 * 60.0 / hostTempo * reachableRate;
    for (size_t g = 0; g < (size_t)numGrids; ++g)
    {
        if (!periodChanged && !grids[g].stepStartsChanged)
            continue;
        grids[g].stepStartsChanged = false;
        int reachable = 1; // the first step always plays
        while (reachable < grids[g].stepsInUse &&
               (double)grids[g].stepStart[(size_t)reachable] < periodSamples)
            ++reachable;
        snapshot.reachableSteps[g].store (reachable, std::memory_order_relaxed);
    }
}

int SequencerEngine::getMidi (int grid) const
{
    if (grid < 0 || grid >= numGrids)
        return -1;
    const bool firstIn = switchedOn (StemIndex::sortedOrFirstEmptySelect);
    return EngineSnapshot::get (firstIn ? snapshot.slotNote[(size_t)grid]
                                        : snapshot.sortedNote[(size_t)grid]);
}
