/*
 * Runs the engine through EngineHarness and compares the note events it emits with events worked
 * out by hand, or with another run of the same input. An event is written as sample, channel, note
 * and velocity, where velocity 0 marks the note's end. The usual path is a Setup that fills in
 * parameters, then render(), which presses keys while the transport is stopped, starts it and
 * returns the events from the start on. Tests that stop, reroute or query the engine between
 * blocks drive the harness themselves, and the random run at the end checks how notes pair up
 * instead of comparing exact events.
 */
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
using Setup = std::function<void (EngineHarness&)>;

// One message to deliver while the transport runs. The sample counts from the start of playback,
// because the stopped key presses leave the position at 0.
struct HeldInput
{
    juce::int64 sample;
    juce::MidiMessage message;
};

juce::MidiMessage on (int note, int channel = 1, int velocity = 100)
{
    // The cast picks JUCE's overload that takes a velocity of 0 to 127; the other one takes a
    // float from 0 to 1, and a plain int would be ambiguous between them. Velocity 0 gives a
    // note-on that counts as a release.
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8)velocity);
}

juce::MidiMessage off (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

/** Presses keys while stopped (in order), starts the transport and renders. */
std::vector<NoteEvent> render (const Setup& setup, const std::vector<juce::MidiMessage>& keys,
                               juce::int64 samples, int blockSize = 256,
                               const std::vector<HeldInput>& playingInput = {})
{
    EngineHarness host;
    setup (host);
    // Each key gets a block of its own, so the arrival order that first-in mode depends on is the
    // order of the vector.
    for (const auto& k : keys)
    {
        host.addInput (0, k);
        host.run (1, 1); // stopped: keys are taken, the position stays at 0
    }
    // A stopped transport passes input through to the output, so without this the key presses
    // would show up among the rendered events.
    host.output.clear();
    // Messages are queued in vector order, which matters to the tests that place two of them on
    // one sample.
    for (const auto& in : playingInput)
        host.addInput (in.sample, in.message);
    host.play();
    host.run (samples, blockSize);
    return host.output;
}

// Turns on the same step in several grids. Identifiers are the grid number followed by the step
// number with no separator, so stepsOn ({0, 1}, 1) sets block01 and block11.
Setup stepsOn (std::initializer_list<int> gridList, int step = 0)
{
    // The list is copied into a vector because an initializer_list does not own its elements, and
    // the returned function runs after they are gone.
    return [grids = std::vector<int> (gridList), step] (EngineHarness& h)
    {
        for (int g : grids)
            h.setParam ("block" + juce::String (g) + juce::String (step), 1);
    };
}

// Runs a and then b on the same harness, so where both set one parameter, b's value stands. Nest
// the calls to combine more than two.
Setup both (Setup a, Setup b)
{
    return [a, b] (EngineHarness& h)
    {
        a (h);
        b (h);
    };
}

// The function keeps the pointer, not the text, so id must outlive it; a string literal does.
Setup param (const char* id, float value)
{
    return [id, value] (EngineHarness& h) { h.setParam (id, value); };
}

// One row of the table below: the setup, the keys pressed before the start and the complete
// output. The name becomes part of the test's name, so it must be unique and hold only characters
// that gtest accepts.
struct RenderCase
{
    const char* name;
    Setup setup;
    std::vector<juce::MidiMessage> keys;
    std::vector<NoteEvent> expected; // over the first 6000 samples
};

class RenderedMidi : public ::testing::TestWithParam<RenderCase>
{
};

// Compares the whole event list, so an extra, missing or reordered event fails too. Wrapped notes
// follow from 12 semitones an octave: 10 - 24 = -14 becomes 114, and 120 + 24 = 144 becomes 16.
// The scaled velocities fit step velocity * Vel / 90: 80 * 45 / 90 = 40, while 100 * 127 / 90 =
// 141 is clamped to 127.
TEST_P (RenderedMidi, MatchesTheExpectedEventsSampleExactly)
{
    const auto& c = GetParam();
    // 6000 samples take in the note-offs at 5512 and the start of step 1 at 5513. The cases leave
    // step 1 off, so step 0 alone makes the notes.
    EXPECT_EQ (render (c.setup, c.keys, 6000), c.expected);
}

// Default note length: a 16th at 120 BPM = 5512 samples.
const std::vector<RenderCase> renderCases{
    {"SortedThreeKeys",
     stepsOn ({0, 1, 2, 3}),
     {on (67), on (60), on (64)},
     {{0, 10, 60, 100},
      {0, 11, 64, 100},
      {0, 12, 67, 100},
      {5512, 10, 60, 0},
      {5512, 11, 64, 0},
      {5512, 12, 67, 0}}},
    {"FirstInKeepsArrivalOrder",
     both (stepsOn ({0, 1}), param ("sortedOrFirstEmptySelect", 1)),
     {on (67), on (60)},
     {{0, 10, 67, 100}, {0, 11, 60, 100}, {5512, 10, 67, 0}, {5512, 11, 60, 0}}},
    {"FirstInReusesTheFreedSlot",
     both (stepsOn ({0, 1}), param ("sortedOrFirstEmptySelect", 1)),
     {on (67), on (60), off (67), on (64)},
     {{0, 10, 64, 100}, {0, 11, 60, 100}, {5512, 10, 64, 0}, {5512, 11, 60, 0}}},
    {"ChanceStepWithEvent100AlwaysPlays",
     both ([] (EngineHarness& h) { h.setParam ("block00", 2); }, param ("Event0", 100)),
     {on (60)},
     {{0, 10, 60, 100}, {5512, 10, 60, 0}}},
    {"SoloSilencesTheOtherGrids",
     both (stepsOn ({0, 1}), [] (EngineHarness& h) { h.soloGrid = 1; }),
     {on (60), on (64)},
     {{0, 11, 64, 100}, {5512, 11, 64, 0}}},
    {"OctaveWrapsModulo128",
     both (stepsOn ({0}), param ("Octave0", -2)),
     {on (10)},
     {{0, 10, 114, 100}, {5512, 10, 114, 0}}},
    {"OctaveUpWraps",
     both (stepsOn ({0}), param ("Octave0", 2)),
     {on (120)},
     {{0, 10, 16, 100}, {5512, 10, 16, 0}}},
    {"VelocityScaledAndClamped",
     both (stepsOn ({0}), param ("Vel0", 127)),
     {on (60)},
     {{0, 10, 60, 127}, {5512, 10, 60, 0}}},
    {"VelocityScaledDown",
     both (both (stepsOn ({0}), param ("Vel0", 45)), param ("velGridButton00", 80)),
     {on (60)},
     {{0, 10, 60, 40}, {5512, 10, 60, 0}}},
    {"IncomingVelocityKept",
     both (both (stepsOn ({0}), param ("GlobalInOrFixedVel", 1)), param ("Vel0", 10)),
     {on (60, 1, 33)},
     {{0, 10, 60, 33}, {5512, 10, 60, 0}}},
    {"ChannelRouting",
     both (stepsOn ({0}), param ("gridMidiRoute0", 3)),
     {on (60, 2)},
     {{0, 3, 60, 100}, {5512, 3, 60, 0}}},
    {"InputOnAGridsOwnChannelIsIgnored", stepsOn ({0}), {on (60, 10), on (62, 14)}, {}},
    {"InputOnAChannelLaterRoutedIsIgnored",
     both (stepsOn ({0}), param ("gridMidiRoute4", 2)),
     {on (60, 2)},
     {}},
    {"RetriggerEndsTheOtherGridsNoteFirst",
     both (stepsOn ({0, 1}), param ("Octave0", 1)),
     {on (48), on (60)},
     {{0, 10, 60, 100}, {0, 10, 60, 0}, {0, 11, 60, 100}, {5512, 11, 60, 0}}},
    {"NoKeysNoNotes", stepsOn ({0, 1, 2, 3, 4}), {}, {}},
};

INSTANTIATE_TEST_SUITE_P (Cases, RenderedMidi, ::testing::ValuesIn (renderCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Counts the notes of a long run in which every step of grid 0 is in the chance state, and
// compares their share of the steps with the Event percentage.
TEST (Notes, ChanceStepPlaysAtAboutTheEventRate)
{
    const auto setup = [] (EngineHarness& h)
    {
        // State 2 makes a step play by chance, where state 1 plays it outright.
        for (int s = 0; s < 32; ++s)
            h.setParam ("block0" + juce::String (s), 2);
        h.setParam ("GridNum0", 32);
        h.setParam ("Speed0", 22); // 128th notes: many steps quickly
        h.setParam ("Event0", 30);
    };
    const auto events = render (setup, {on (60)}, 44100 * 20, 512);
    // A quarter note is 22050 samples and this unit is 1/32 of it, 689.0625 samples, so the 882000
    // samples hold 1280 steps.
    const double steps = 44100.0 * 20 / (44100.0 * 0.5 / 32 * 4 / 4);
    const double rate = (double)noteOns (events).size() / steps;
    // The tolerance is about three standard deviations: sqrt (0.3 * 0.7 / 1280) is about 0.013.
    // That is roughly 384 notes, give or take 51.
    EXPECT_NEAR (rate, 0.30, 0.04);
}

TEST (Notes, StopSendsEveryPendingNoteOffAtTheStartOfTheStopBlockAndForgetsKeys)
{
    EngineHarness host;
    host.setParam ("block00", 1);
    host.setParam ("block10", 1);
    host.setParam ("Dur0", 1); // whole notes: still sounding at the stop
    host.setParam ("Dur1", 1);
    host.addInput (0, on (60));
    host.addInput (0, on (64));
    host.run (1, 1);
    host.output.clear();
    host.play();
    // Plays far less than the 88200 samples of a whole note, so both notes are still pending when
    // the stop comes.
    host.run (1000, 100);
    host.stop();
    host.run (100, 100); // the stop block begins at sample 1000

    // The note-offs carry sample 1000, where the stop block begins, and not the 88200 at which the
    // notes would have ended by themselves.
    const std::vector<NoteEvent> expected{
        {0, 10, 60, 100}, {0, 11, 64, 100}, {1000, 10, 60, 0}, {1000, 11, 64, 0}};
    EXPECT_EQ (host.output, expected);
    // -1 means that the grid has no key to play.
    EXPECT_EQ (host.engine.getMidi (0), -1);

    host.output.clear();
    host.play();
    host.run (1000, 100);
    EXPECT_TRUE (host.output.empty()) << "keys held at the stop must be pressed again";
}

// Input leaves a stopped engine unchanged, at its own sample and on its own channel, and is still
// recorded as a held key, which the last check reads back.
TEST (Notes, StoppedTransportPassesInputThrough)
{
    EngineHarness host;
    host.addInput (10, on (60));
    host.run (64, 64);
    ASSERT_EQ (host.output.size(), 1u);
    EXPECT_EQ (host.output[0], (NoteEvent{10, 1, 60, 100}));
    EXPECT_EQ (host.engine.getMidi (0), 60);
}

// The editor's note names come from the snapshot, which takes the keys' notes again only when
// the keys changed: every press, release and stop must show, in both modes, playing or not.
TEST (Notes, TheNoteEachGridShowsFollowsEveryKeyChange)
{
    // One key change and the note that grids 0 and 1 must show after it in each mode, with -1 for
    // none.
    struct Step
    {
        juce::MidiMessage input;
        int sortedGrid0, sortedGrid1, firstInGrid0, firstInGrid1;
    };
    // The modes part at the second press: sorted gives 55, 60 and first-in keeps 60, 55. Releasing
    // 60 closes the gap in the sorted list (55, none) but leaves first-in's first slot empty
    // (none, 55), and 67 then fills that slot (67, 55).
    const Step steps[] = {{on (60), 60, -1, 60, -1},  {on (55), 55, 60, 60, 55},
                          {off (60), 55, -1, -1, 55}, {on (67), 55, 67, 67, 55},
                          {off (55), 67, -1, 67, -1}, {off (67), -1, -1, -1, -1}};
    for (const bool playing : {false, true})
    {
        EngineHarness host;
        if (playing)
            host.play();
        juce::int64 now = 0;
        for (const auto& step : steps)
        {
            host.addInput (now + 10, step.input);
            host.run (64, 64);
            if (playing) // a stopped transport stays at its sample
                now += 64;
            const auto shown = [&] (bool firstIn, int grid)
            {
                // No block runs between this change and the read, so getMidi must answer for the
                // mode just chosen.
                host.setParam ("sortedOrFirstEmptySelect", firstIn ? 1.0f : 0.0f);
                return host.engine.getMidi (grid);
            };
            const auto what = step.input.getDescription() + (playing ? " playing" : " stopped");
            EXPECT_EQ (shown (false, 0), step.sortedGrid0) << what;
            EXPECT_EQ (shown (false, 1), step.sortedGrid1) << what;
            EXPECT_EQ (shown (true, 0), step.firstInGrid0) << what;
            EXPECT_EQ (shown (true, 1), step.firstInGrid1) << what;
            // The next key change is then processed in sorted mode, as the first one was.
            host.setParam ("sortedOrFirstEmptySelect", 0.0f);
        }
    }
}

// A key pressed and released within one block is released, however the block is cut.
TEST (Notes, KeyPressedAndReleasedInsideOneBlockIsNotLeftHeld)
{
    // Both events fall in the first block of 4096. With 60 held, 62 would be second in the sorted
    // list and so be grid 1's note.
    const std::vector<HeldInput> input{{100, on (62)}, {300, off (62)}};
    // The run goes past the next cycle at about 88200 samples, where a key left held would sound
    // on step 0.
    const auto events = render (stepsOn ({0, 1}), {on (60)}, 100000, 4096, input);
    for (const auto& e : noteOns (events))
        EXPECT_EQ (e.note, 60) << "grid 1 must not play the released key";
}

TEST (Notes, ReleaseAndPressOnTheSameSampleKeepsTheKeyHeld)
{
    // The host orders the re-strike as off then on; both at one sample.
    const std::vector<HeldInput> restrike{{5000, off (60)}, {5000, on (60)}};
    // The re-strike at 5000 comes during step 0, and the step that plays is step 1 at 5513. If the
    // release were applied last, the key would be gone by then and no note would sound.
    const auto events = render (stepsOn ({0}, 1), {on (60)}, 12000, 4096, restrike);
    ASSERT_EQ (noteOns (events).size(), 1u);
    EXPECT_EQ (noteOns (events)[0].sample, 5513);
}

// Events at one sample take effect in the order they came, whatever the block size.
TEST (Notes, EventsAtOneSampleTakeEffectInTheirOrder)
{
    // A sequence of events that ends at sample 5000, and whether key 64 must be down afterwards.
    struct Case
    {
        const char* name;
        std::vector<HeldInput> input;
        bool keyStillHeld;
    };
    const Case cases[] = {
        {"a press with no length ends", {{5000, on (64)}, {5000, off (64)}}, false},
        {"a release then a press re-strikes",
         {{3000, on (64)}, {5000, off (64)}, {5000, on (64)}},
         true},
        {"a zero-velocity note-on is a release", {{5000, on (64)}, {5000, on (64, 1, 0)}}, false},
    };
    // Size 8192 puts sample 5000 and the step at 5513 in one block, while 256 and 1 put them in
    // different blocks.
    for (const auto& c : cases)
        for (int blockSize : {1, 256, 8192})
        {
            // Grid 1 plays the second key of the sorted list, step 1 of each cycle.
            const auto events = render (stepsOn ({1}, 1), {on (60)}, 12000, blockSize, c.input);
            // Key 60 is first in the sorted list and belongs to grid 0, which has no step on, so a
            // note here means that 64 is still held.
            const bool played = !noteOns (events).empty();
            EXPECT_EQ (played, c.keyStillHeld) << c.name << ", block size " << blockSize;
        }
}

// A grid routed to the keyboard's channel while a key is down must still let the key go.
TEST (Notes, AReleaseOnAGridsOutputChannelStillReleasesAHeldKey)
{
    EngineHarness host;
    host.setParam ("block01", 1);
    host.addInput (0, on (60)); // channel 1, while grid 1 still sends on channel 10
    host.run (1, 1);
    // From here on the key's channel is also a grid's output channel, where presses are ignored
    // but a release must still find the held key.
    host.setParam ("gridMidiRoute0", 1);
    host.output.clear();
    host.addInput (200, off (60));
    host.addInput (300, on (62)); // a press on a grid's own channel is never taken
    host.play();
    host.run (12000, 256);
    // Step 1 at 5513 would sound 60 if the release had been dropped, or 62 if the press had been
    // taken.
    EXPECT_TRUE (noteOns (host.output).empty());
}

TEST (Notes, FirstInSecondPressOfTheSameKeyIsReleasedToo)
{
    const auto setup = both (stepsOn ({0, 1}), param ("sortedOrFirstEmptySelect", 1));
    const std::vector<HeldInput> input{{100, off (60)}, {200, off (60)}};
    // Going past 88200 samples reaches the next cycle, where a press that was not released would
    // sound again.
    const auto events = render (setup, {on (60), on (60)}, 100000, 512, input);
    // Both presses were released before the next cycle: after the first note pair nothing plays.
    for (const auto& e : noteOns (events))
        EXPECT_EQ (e.sample, 0);
}

// The same input and transport give the same MIDI whatever the block size.
TEST (Notes, OutputDoesNotDependOnTheBlockSize)
{
    // The pattern mixes plain and chance steps, delays in both directions, shuffle, unequal speeds
    // and a restart every two bars, so that steps fall at many places within a block.
    const auto setup = [] (EngineHarness& h)
    {
        // Grid g uses every (g + 1)th step, and steps 2, 5, 8 and so on get the chance state: grid
        // 1 has steps 0, 2, 4, 6, 8 with states 1, 2, 1, 1, 2.
        for (int g = 0; g < 5; ++g)
            for (int s = 0; s < 16; s += (g + 1))
                h.setParam ("block" + juce::String (g) + juce::String (s),
                            (float)(1 + (s % 3 == 2)));
        // At 100 percent the chance steps always play, so random draws cannot make two runs
        // differ.
        h.setParam ("Event0", 100);
        h.setParam ("Event1", 100);
        h.setParam ("Event2", 100);
        h.setParam ("Event3", 100);
        h.setParam ("Event4", 100);
        h.setParam ("griddelay2", 37);
        h.setParam ("griddelay3", -61);
        h.setParam ("gridshuffle1", 40);
        h.setParam ("Speed4", 16);
        h.setParam ("GlobalRestncBar", 2);
    };
    // The times try the edges of blocks: 777 is 7 * 111, the first sample of a block of 7, and
    // 3001 holds a release and a press together.
    const std::vector<HeldInput> input{{777, on (64)},    {778, on (67)},    {3001, off (64)},
                                       {3001, on (65)},   {40000, on (72)},  {40013, off (72)},
                                       {90001, off (60)}, {120000, on (48)}, {150000, off (65)}};
    // Blocks of one sample are the reference, since no event can then share a block with a later
    // one. The 200000 samples pass the two-bar restart at 176400.
    const auto reference = render (setup, {on (60)}, 200000, 1, input);
    // Two empty lists would also compare equal, so the reference must hold a fair number of
    // events.
    ASSERT_GT (reference.size(), 50u);
    for (int blockSize : {7, 64, 480, 4096})
        EXPECT_EQ (render (setup, {on (60)}, 200000, blockSize, input), reference)
            << "block size " << blockSize;
}

// Long randomised runs with automation and transport changes leave no note hanging.
TEST (Notes, NoStuckNotesUnderRandomAutomationAndTransport)
{
    // The fixed seed makes a failing run repeatable.
    juce::Random random (1234);
    EngineHarness host;
    const char* gridStems[] = {"Speed", "Dur",         "GridNum",   "Octave",
                               "Vel",   "gridshuffle", "griddelay", "Event"};
    constexpr int inputChannel =
        16; // no grid is routed here, so pass-through input can be told apart

    for (int g = 0; g < 5; ++g)
        for (int s = 0; s < 32; ++s)
            host.setParam ("block" + juce::String (g) + juce::String (s),
                           (float)random.nextInt (3));
    for (int note : {48, 55, 60, 64, 67})
        host.addInput (0, on (note, inputChannel));
    host.play();

    for (int round = 0; round < 400; ++round)
    {
        // The draw of 20 sets the weights: six for a grid parameter, three for a step, one for a
        // route, four for a press, two for a release, and one each for start or stop, a jump back
        // and solo. On 19 the engine just runs on.
        const int action = random.nextInt (20);
        const int g = random.nextInt (5);
        if (action < 6)
        {
            host.setNormalised (juce::String (gridStems[random.nextInt (8)]) + juce::String (g),
                                random.nextFloat());
        }
        else if (action < 9)
        {
            host.setParam ("block" + juce::String (g) + juce::String (random.nextInt (32)),
                           (float)random.nextInt (3));
        }
        else if (action == 9)
        {
            // Gives channels 1 to 15, which keeps channel 16 free for the input.
            host.setParam ("gridMidiRoute" + juce::String (g), (float)(1 + random.nextInt (15)));
        }
        else if (action < 14)
        {
            host.addInput (host.position + random.nextInt (500),
                           on (30 + random.nextInt (60), inputChannel));
        }
        else if (action < 16)
        {
            host.addInput (host.position + random.nextInt (500),
                           off (30 + random.nextInt (60), inputChannel));
        }
        else if (action == 16)
        {
            host.playHead.playing = !host.playHead.playing;
        }
        else if (action == 17)
        {
            // The jump goes back by up to 99999 samples and is held at 0, so the position cannot
            // become negative.
            host.jumpTo (juce::jmax<juce::int64> (0, host.position - random.nextInt (100000)));
        }
        else if (action == 18)
        {
            // Gives -1 to 4, where -1 matches no grid.
            host.soloGrid = random.nextInt (6) - 1;
        }
        host.run (random.nextInt (20000) + 1, 1 + random.nextInt (1024));
    }
    // Notes may still be sounding after the last round. Their note-offs come in the stop block, so
    // that block has to run before the notes are counted.
    host.stop();
    host.run (64, 64);

    // Every note-on is ended by a note-off on the same channel before the same key starts again.
    std::map<std::pair<int, int>, int> sounding;
    int noteOnCount = 0;
    for (const auto& e : host.output)
    {
        // Passed-through input is random and its presses and releases need not pair up, so it
        // would upset the count.
        if (e.channel == inputChannel)
            continue;
        // Counted by channel and note, because a grid can change its channel while its note
        // sounds, and the note-off must go to the old one.
        auto& count = sounding[{e.channel, e.note}];
        if (e.velocity > 0)
        {
            ++noteOnCount;
            EXPECT_EQ (count, 0) << "note " << e.note << " started twice at " << e.sample;
            ++count;
        }
        else if (count > 0)
        {
            // A note-off with nothing sounding is accepted and leaves the count at 0, so it cannot
            // hide a later stuck note.
            --count;
        }
    }
    // Shows that the run really played, as silence would pass the other checks.
    EXPECT_GT (noteOnCount, 100);
    for (const auto& [key, count] : sounding)
        EXPECT_EQ (count, 0) << "stuck note " << key.second << " on channel " << key.first;
}
} // namespace
