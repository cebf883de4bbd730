#pragma once

#include "engine/EngineSnapshot.h"
#include "engine/HeldKeys.h"
#include "engine/InputEvents.h"
#include "engine/KeyLatch.h"
#include "engine/LanesMailbox.h"
#include "engine/PassThroughReleases.h"
#include "engine/PendingNoteOffs.h"
#include "engine/SceneMailbox.h"
#include "engine/StepTables.h"
#include "engine/TransportReader.h"
#include "model/ExactlyEqual.h"
#include "model/ParameterSchema.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>
#include <limits>

/** The sequencer itself, without any plug-in around it: five step grids that play the keys held
    on the MIDI input, in samples from the host's transport start (or, free running while the
    host stands still, from the first key).

    A block takes the host's position (or none), the settings (read where they are needed from
    the parameters' live values, which the engine only reads) and the host's MIDI buffer: input
    in, the notes out. Inside: the transport reader (counting on between host positions), the bar
    counter and resync, each grid's step clock over its cached step tables, the held keys (with
    their latch) and the note generator with its pending note-offs. It needs no processor: the
    engine tests drive it directly, with live values of their own. */
class SequencerEngine
{
public:
    using LiveValues = std::array<std::atomic<float>*, Larkspur::numParameters>;
    using HostPosition = juce::Optional<juce::AudioPlayHead::PositionInfo>;

    /** The live values of every parameter, in layout order, and the grid the editor soloed
        (-1 for none); both must outlive the engine. */
    SequencerEngine (const LiveValues& values, const std::atomic<int>& soloGrid);

    /** Before playing, at a new rate; the position when the host has one. */
    void prepare (double newSampleRate, const HostPosition* position);

    /** What a block did, for the synth and the external port. */
    struct BlockOutcome
    {
        bool ran = false;     // false: the host gave no usable tempo, nothing happened
        bool playing = false; // the grids could play (the transport rolled or free running is
                              // on): midiMessages holds the notes
        bool stopped = false; // the grids stopped here: flushEvents() ended every note (and,
                              // when playing, midiMessages holds them too)
    };

    /** The most a block's MIDI may take in a juce::MidiBuffer (a message of three bytes takes
        nine): every format holds this much without growing its buffer or overflowing the
        host's. A note-on or a controller that would leave no room for the note-off of every
        note then sounding and for the block's input releases is dropped; a note-off never
        is. Ratchets of 8 on every step of every grid at the shortest steps, with a controller
        on every step, fit into blocks of 1024 samples up to the tempo limit at 44.1 kHz and
        above (about 1600 messages). */
    static constexpr int maxOutputBytes = 2048 * 9;

    /** One block: midiMessages comes in as the input and goes out as the output (while playing
        or free running, the notes, the releases of what went through while stopped and the
        panic controllers; while stopped, the input passed through, plus the notes a stop
        ended). */
    BlockOutcome process (const HostPosition& position, int numSamples,
                          juce::MidiBuffer& midiMessages);

    /** The note-offs a stop sent. */
    const juce::MidiBuffer& flushEvents() const { return flushMidi; }

    /** A setting the step tables depend on changed (any thread): the audio thread reads the
        settings of that grid again at its next block; of every grid for a global setting
        (grid -1). */
    void settingsChanged (int grid = -1);

    /** New step lanes (any thread but the audio thread): the audio thread plays them from its
        next block on. It never waits for them and never sees half of them. */
    void setLanes (const Larkspur::StepLanes& newLanes) { lanesMailbox.post (newLanes); }

    /** Scenes. The engine switches scenes itself, on the audio thread, on the sample the
        "Scene change" rule gives (the next resync, the next bar, or at once; at once whenever
        the grids stand still); a second request before it replaces the first. From the switch
        on it plays the new scene from its own copy of the bank (an overlay over the live
        values of the scene's parameters and over the lanes) and reports the switch; the
        message thread then sets the live values and the lanes to that scene and says so
        (liveValuesHoldScene), and the engine drops the overlay once that answer is for its
        latest switch. The audio thread never writes a parameter and never reads a half-written
        scene; between a switch and its answer it plays the bank's copy of the scene, which the
        message thread keeps up to date with the live values of the scene that plays.

        Requests come from the "Scene" parameter (a change of it, read once per block), from a
        program change 0..7 on the key input while "Program change switches scenes" is on, from
        the chain at each resync while "Chain" is on, and from requestScene(). */
    void setScenes (const Larkspur::SceneBank& bank) { sceneMailbox.post (bank); }

    /** The last scene switch the engine made: the scene that plays since, counted. */
    struct SceneSwitch
    {
        juce::uint32 generation = 0;
        int scene = 0;
        bool operator== (const SceneSwitch& o) const
        {
            return generation == o.generation && scene == o.scene;
        }
        bool operator!= (const SceneSwitch& o) const { return !operator== (o); }
    };
    /** Any thread. */
    SceneSwitch lastSceneSwitch() const
    {
        return unpack (switchReport.load (std::memory_order_acquire));
    }
    /** The live values and the lanes now hold the scene of that switch (message thread, after
        it set them): the engine plays them again from its next block. */
    void liveValuesHoldScene (const SceneSwitch& handled)
    {
        handledReport.store (pack (handled), std::memory_order_release);
    }
    /** The live values hold scene and it plays, with nothing queued (after a restore; message
        thread). Reported like a switch. */
    void adoptScene (int scene);
    /** Asks for scene by the "Scene change" rule (audio thread, inside process(): where a
        program change or a learned control is taken). */
    void requestScene (int scene);

    const EngineSnapshot& getSnapshot() const { return snapshot; }
    /** The note number grid would play now, or -1 (message thread). */
    int getMidi (int grid) const;
    double getSampleRate() const { return sampleRate; }

private:
    struct GridClock;

    float value (int stem, int grid = -1, int step = -1) const
    {
        const auto index = (size_t)Larkspur::parameterIndex (stem, grid, step);
        // The row first: a setting no scene holds is read without looking at the overlay, which
        // is the audio thread's own (the message thread reads such settings too).
        if (Larkspur::stemRow (stem).inScene() && overlayScene >= 0)
            return (float)sceneMailbox.current().scenes[(size_t)overlayScene].values[index];
        return liveValues[index]->load (std::memory_order_relaxed);
    }
    /** The lanes that play: the overlay's while a switch is being handed off. */
    const Larkspur::StepLanes& lanes() const
    {
        return overlayScene >= 0 ? sceneMailbox.current().scenes[(size_t)overlayScene].lanes
                                 : lanesMailbox.current();
    }
    /** A global setting no scene holds, read once per block by its index. */
    float liveValue (int index) const
    {
        return liveValues[(size_t)index]->load (std::memory_order_relaxed);
    }
    static_assert (Larkspur::stemRow (StemIndex::direction).inScene());
    static constexpr int sceneIndex = Larkspur::parameterIndex (StemIndex::scene),
                         sceneChangeIndex = Larkspur::parameterIndex (StemIndex::sceneChange),
                         sceneChainIndex = Larkspur::parameterIndex (StemIndex::sceneChain);

    static juce::uint64 pack (const SceneSwitch& s)
    {
        return ((juce::uint64)s.generation << 8) | (juce::uint64) (s.scene & 0xFF);
    }
    static SceneSwitch unpack (juce::uint64 v)
    {
        return {(juce::uint32) (v >> 8), (int)(v & 0xFF)};
    }
    /** Takes, at a block's start, what the message thread sent about scenes, and the requests
        of the "Scene" and "Chain" parameters. */
    void takeSceneMessages();
    bool gridsRunning() const { return hostPlaying || freeRunning; }
    /** The new scene plays from this sample: every grid reads its settings again, keeping its
        place (a bar's switch then restarts the cycles). */
    void switchScene (int scene);
    /** Reads every grid's settings again now (a scene switch or the overlay dropped). */
    void rereadEveryGrid();
    /** At a resync with "Chain" on: the chain's next scene, unless a request is queued. */
    void queueNextInChain();
    /** A switch's setting: anything but exactly off is on. */
    bool switchedOn (int stem, int grid = -1) const
    {
        return !Larkspur::exactlyEqual (value (stem, grid), 0.0f);
    }

    BlockOutcome processBlock (const HostPosition& position, int numSamples,
                               juce::MidiBuffer& midiMessages);
    /** Brings the step and note tables up to date with the settings, the tempo and the rate.
        Returns at once when none of them changed since the last call (settingsChanged() counts
        for the settings); otherwise reads the settings of the grids it names (all of them after
        a change of tempo or rate) and rebuilds those grids. */
    void refreshTablesIfInputsChanged();
    /** Takes a new tempo or rate into what every grid's clock is counted in. */
    void takeClock();
    /** What the step and note tables of grid are computed from, as set now. */
    GridSettings readGridSettings (int grid) const;
    /** Brings grid's tables (recomputed only when an input differs), step starts and delay up
        to date with settings, keeping its place in the cycle. */
    void rebuildGrid (int grid, const GridSettings& settings);
    /** Recomputes clock's tables when settings, the tempo or the rate differ from what they
        were computed from; returns whether it did. */
    bool recomputeTablesIfInputsDiffer (GridClock& clock, const GridSettings& settings) const;
    /** Where each of the first stepsInUse steps begins, from clock's tables. */
    static void placeStepStarts (GridClock& clock, int stepsInUse, bool tablesRecomputed);
    /** Every grid back at the beginning of its cycle. */
    void restartEveryCycle();
    bool readPosition (const HostPosition& position);
    bool chooseTempo (bool freeMode);
    void followLatchSwitch();
    /** Plays the samples from `from` to the block's end from ppqPosition at `from`, taking the
        input from cursor on; returns where it stopped (earlier when a free run ended). */
    int runSamples (juce::MidiBuffer& out, int from, int numSamples, int& cursor);
    /** A block of a stopped host with free running on: idle until a key, then the grids. */
    void runFree (juce::MidiBuffer& out, int numSamples);
    /** A block of no samples while the grids can play: its events act at once. */
    void takeEventsOfAnEmptyBlock (juce::MidiBuffer& out, bool freeMode);
    double freePpq() const;
    /** The host's clock decides where its bars fall (see TransportReader); a free run keeps
        its own at the prepared rate. */
    double clockRate() const { return freeRunning ? sampleRate : transport.getClockRate(); }
    void startFreeRun();
    void endFreeRun (juce::MidiBuffer& out, int sample);
    void handleInputAt (int& cursor, int sampleNum, bool takeAllRemaining, juce::MidiBuffer* out);
    void handleEvent (const InputEvents::Event& event, juce::MidiBuffer* out, int sample);
    void passWhilePlaying (const InputEvents::Event& event, juce::MidiBuffer& out, int sample);
    void endSoundingNotes (juce::MidiBuffer& out, int sample);
    bool isOwnOutputChannel (int channel) const;
    void publishReachableSteps();
    void publishLatchedKeys();
    /** A step slot of grid begins: its step plays now, or is held back by its nudge. */
    void stepEvent (int grid, int slot, int sample, juce::MidiBuffer& out);
    /** Plays step `step` in `slot` now: its chance, condition, controller and note(s). */
    void fireStep (int grid, int slot, int step, int direction, int sample, juce::MidiBuffer& out,
                   bool nudged);
    /** Chooses the step of the slot after `slot` ahead of time and, when its nudge is earlier,
        when it plays. */
    void planNextSlot (int grid, int slot, int direction);
    void playNudgedStepsIfDue (int grid, int sample, juce::MidiBuffer& out);
    /** Samples by which a nudge moves a step in a slot of this length (either sign). */
    static int nudgeOffset (int nudge, int slotLength);
    /** Notes which grids have a step nudged earlier, which only those need to look ahead for. */
    void summariseLanes();
    /** The step a grid plays in this slot of its cycle, by its direction (pendulum and random
        move on with every call). */
    int stepForSlot (int grid, int slot, int direction);
    /** A new cycle of grid begins at step slot 0: counts it and looks at the keys held. */
    void beginCycle (int grid);
    /** Whether a step's condition lets it play now. */
    bool conditionHolds (int grid, int code) const;
    void playRatchetNoteIfDue (int grid, int sample, juce::MidiBuffer& out);
    /** Starts a note (ending one of the same number first) unless none could be ended, or its
        note-off would not fit in the block's output. */
    bool startNote (int grid, int note, int velocity, int channel, int length, int sample,
                    juce::MidiBuffer& out);
    /** Whether one more three-byte message fits in the block's output, leaving room for the
        note-off of every note sounding then and of `newNotes` more (see maxOutputBytes). */
    bool outputHasRoom (const juce::MidiBuffer& out, int newNotes) const;
    std::bitset<128> heldChord();
    void stopFlush (juce::MidiBuffer& out);
    void advanceGrids (int sample, juce::MidiBuffer& out);
    void countBarLine();
    void markSkippedDownbeats();
    int quietSamplesAhead (int grid) const;
    int firstSampleAtOrAfter (double ppqTarget, int origin, int from, int numSamples) const;
    void skipQuietSamples (int count);
    void advanceQuietly (size_t grid, int count);
    void findCurrentStep (int grid);
    int positionFor (int grid, int counter) const;
    void publishSnapshot();
    void forgetDownbeats();
    void forgetQuietSamples();

    const LiveValues& liveValues;
    const std::atomic<int>& soloGrid;

    /** What the step tables of a grid were last computed from. */
    struct TableInputs
    {
        GridSettings settings;
        double sampleRate = 0.0;
        float bpm = 0.0f;
        bool valid = false;
    };

    /** One grid's clock: where it is in its cycle and its steps, its tables, its sounding note
        and its downbeat. */
    struct GridClock
    {
        int currentStep = 0;
        int cycleCounter = 0;            // samples into the cycle, before the delay
        int delayedPosition = 0;         // the same after the delay
        int delayOffset = 0;             // the delay in whole samples, either sign
        int stepOffset = 0;              // samples into the current step
        int stepsInUse = 16;             // GridNum, latched per block
        std::array<int, Larkspur::numSteps> stepStart{}; // where each step begins
        GridTables tables;
        TableInputs tableInputs;
        juce::uint32 settingsSeen = 0; // the generation of the settings last read
        bool tablesChanged = true;     // the snapshot's step tables need publishing
        bool stepStartsChanged = true; // the snapshot's reachable steps need computing again
        int quietSamples = 0; // samples the grid may skip without a change
        int noteTimer = -1;   // samples into the sounding note, or -1
        bool noteSounding = false;
        // When step 0 last played, and how long before a restart that still counts as "just now".
        juce::int64 lastDownbeatSample = -1;
        juce::int64 downbeatWindow = 0;
        bool downbeatDue = false; // step 0 plays at the next sample

        // Counted from the start or resync: the cycle in progress (0 = the first; -1 until
        // step slot 0 first played) and when slot 0 last played.
        int cycleIndex = -1;
        juce::int64 cycleStartedAt = std::numeric_limits<juce::int64>::min() / 2;
        bool newChordCycle = false;      // the keys held changed since the last cycle began
        std::bitset<128> chordAtCycle{}; // the keys held when the last cycle began
        bool previousPlayed = false;     // the last conditioned step played
        juce::int64 turn = 0;            // step slots played since the restart (pendulum)

        // The notes of a ratcheted step still to come, all of the step's first note.
        struct Ratchet
        {
            bool active = false;
            int next = 1;           // the next note's number k (1 .. count - 1)
            int count = 1;          // notes in the step
            int span = 1;           // the step's length
            juce::int64 origin = 0; // engine sample of the first note
            int note = 0, velocity = 0, channel = 1, length = 1;

            juce::int64 nextStart() const { return origin + (juce::int64)next * span / count; }
        };
        Ratchet ratchet;

        // A step whose nudge moved it off its slot's start, waiting for its time.
        struct NudgedStep
        {
            bool active = false;
            int slot = 0, step = 0;
            juce::int64 due = 0; // engine sample
        };
        NudgedStep late;      // its slot began, it plays later
        NudgedStep early;     // its slot has not begun, it plays before
        int plannedSlot = -1; // the slot whose step was chosen ahead (planNextSlot), or -1
        int plannedStep = 0;
        int playedAheadSlot = -1;   // the slot whose step already played, nudged earlier, or -1
        bool nudgesEarlier = false; // a step of this grid has an earlier nudge
        // The grid's note last started (for a nudged note, which ends it first).
        int lastNote = -1;
        juce::int64 lastNoteDue = 0;
        bool lastNoteNudged = false;
    };
    std::array<GridClock, Larkspur::numGrids> grids{};

    float bpm = 120.0f;
    double beatsPerSecond = 2.0;
    int barCount = 0;
    double sampleRate = 44100.0;
    bool hostPlaying = false;
    int halfBeatSamples = 0;
    juce::int64 engineSample = 0; // samples played so far; note-offs fall due against it

    juce::uint32 keysPublished = ~0u; // the held keys' version the snapshot shows
    juce::uint32 latchPublished = ~0u; // the latch's version the snapshot shows
    double lastBarPhase = 0.0;
    TransportReader transport; // the host's position, counted on between its reports
    double hostTempo = 120.0;  // position of the current block
    // The tempo the grids play at: the host's; while free running without a usable one, the
    // last usable one it reported (120 BPM before any).
    double gridTempo = 120.0;
    double lastUsableTempo = 120.0;
    double ppqPosition = 0.0;
    bool positionIsPlaying = false;
    HeldKeys heldKeys;
    KeyLatch keyLatch{heldKeys};
    bool latchOn = false;    // the latch switch, as read at the block's start
    bool keyPressed = false; // a key went into the held keys since this was cleared
    // Free running: the grids' own transport, started by a key while the host stands still.
    bool freeRunning = false;
    double freeAnchorPpq = 0.0;
    juce::int64 freeSamplesSinceAnchor = 0;
    double freeTempo = 120.0, freeRate = 44100.0;
    // Keys down on a grid's own output channel, which are not played: per channel, by note.
    std::array<std::bitset<128>, 16> ignoredKeys{};
    PendingNoteOffs pendingNoteOffs;
    // The audio thread's own generator, not shared with the editor. A fixed seed keeps renders
    // repeatable; the sequence still differs from one chance step to the next.
    juce::Random audioRandom{0x4c61726b};
    // The random direction's own generator, so that it shifts no chance step's draw.
    juce::Random directionRandom{0x44697265};
    LanesMailbox lanesMailbox;
    SceneMailbox sceneMailbox;
    // The scene that plays, the scene the live values hold (the last the message thread said),
    // the scene read from the bank instead of them (-1: none), the scene queued (-1: none).
    int playingScene = 0, liveScene = 0, overlayScene = -1, pendingScene = -1;
    int chainPlace = -1; // the chain's scene that plays (-1: before its first)
    bool chainOn = false;
    int sceneParamSeen = 0; // the "Scene" value last taken as a request
    juce::uint32 switchGeneration = 0;
    juce::uint64 handledSeen = 0, adoptSeen = 0;
    std::atomic<juce::uint64> switchReport{0}, handledReport{0}, adoptRequest{0};
    juce::uint32 adoptSerial = 0; // message thread
    // The held keys' set as a chord, and the keys' version it was made at.
    std::bitset<128> chord{};
    juce::uint32 chordVersion = ~0u;
    InputEvents input;                 // the block's notes and controllers, as they came
    PassThroughReleases passedThrough; // what went out while stopped, awaiting its release
    juce::uint32 panicsPassed = 0;     // per block: channel bit, then the same for CC 123
    juce::MidiBuffer flushMidi;

    EngineSnapshot snapshot;

    // Per grid, bumped by any change of a setting its step tables depend on (any thread); the
    // audio thread reads a grid's settings again only when its count moved, or the tempo or
    // rate did.
    std::array<std::atomic<juce::uint32>, Larkspur::numGrids> tableInputsGeneration{};
    double tableInputsTempo = 0.0, tableInputsRate = 0.0;
    bool tableInputsStale = true;
    // What the published reachable steps were computed from, besides each grid's step starts.
    double reachableTempo = 0.0, reachableRate = 0.0;
    float reachableBars = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerEngine)
};
