#include "OfflineRender.h"
#include "TestHost.h"
#include "render/PatternExport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// The clip plays the steps' lanes as the plug-in does, and loops as the plug-in plays on.
namespace
{
using LaneValues = std::vector<std::pair<const char*, int>>;

/** The state a host would save after these parameters (plain values) and lane values. */
juce::MemoryBlock stateWithLanes (const std::vector<std::pair<juce::String, float>>& parameters,
                                  const LaneValues& lanes)
{
    LarkspurAudioProcessor p (isolatedOptions());
    for (const auto& [id, value] : parameters)
        setPlain (p, id, value);
    for (const auto& [id, value] : lanes)
    {
        const auto address = Larkspur::Lane::Address::parse (id);
        EXPECT_TRUE (address.has_value()) << id;
        if (address.has_value())
            p.setLaneValue (address->lane, address->grid, address->step, value);
    }
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

/** What the processor plays from the state, with the keys held before its transport starts,
    over the given number of samples. */
std::vector<RenderedEvent> processorPlays (const juce::MemoryBlock& state,
                                           const std::vector<int>& keys, double tempo,
                                           juce::int64 samples)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    EXPECT_TRUE (processor.restoreState (state.getData(), (int)state.getSize()));
    OfflineSessionSpec session;
    session.tempo = tempo;
    session.sampleRate = PatternExport::sampleRate;
    session.blockSize = PatternExport::blockSize;
    session.numSamples = samples;
    session.keepAudio = false;
    session.heldKeys = keys;
    return OfflineSession::run (processor, session).midi;
}

/** Note-ons and controllers from `from` on, for `length` samples, moved to the start. */
std::vector<juce::String> startsIn (const std::vector<RenderedEvent>& events, juce::int64 from,
                                    juce::int64 length)
{
    std::vector<juce::String> lines;
    for (const auto& e : events)
        if ((e.message.isNoteOn() || e.message.isController()) && e.sample >= from &&
            e.sample < from + length)
            lines.push_back (juce::String (e.sample - from) + " " + e.message.getDescription());
    return lines;
}

/** Every note-on has its note-off, and none comes without one. */
void expectNotesPaired (const std::vector<RenderedEvent>& events)
{
    std::map<std::pair<int, int>, int> sounding;
    for (const auto& e : events)
    {
        const auto key = std::pair (e.message.getChannel(), e.message.getNoteNumber());
        if (e.message.isNoteOn())
            ++sounding[key];
        else if (e.message.isNoteOff())
        {
            EXPECT_GT (sounding[key]--, 0) << "a note-off alone at " << e.sample;
        }
    }
    for (const auto& [key, count] : sounding)
        EXPECT_EQ (count, 0) << "note " << key.second << " never ends";
}

juce::MemoryBlock clipBytes (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    return data;
}

// A resync counts every grid's cycles again, so the clip of one resync period holds each A:B
// step in exactly its cycles, and the plug-in playing on repeats that clip period by period.
TEST (PatternExportLanes, CycleConditionsPlayInTheirCyclesAndTheClipRepeatsAsThePluginPlaysOn)
{
    struct Case
    {
        float resync;
        LaneValues lanes;
        std::set<std::pair<int, int>> expected; // (bar from 1, step)
    };
    const Case cases[] = {
        {8,
         {{"condition00", Larkspur::Condition::cycleCode (2, 3)},
          {"condition04", Larkspur::Condition::cycleCode (3, 8)},
          {"condition08", Larkspur::Condition::cycleCode (1, 2)},
          {"condition012", Larkspur::Condition::cycleCode (8, 8)}},
         {{2, 0}, {5, 0}, {8, 0}, {3, 4}, {1, 8}, {3, 8}, {5, 8}, {7, 8}, {8, 12}}},
        // A period shorter than the largest B: the count starts again before 5:7 comes round.
        {5,
         {{"condition00", Larkspur::Condition::cycleCode (5, 7)},
          {"condition04", Larkspur::Condition::firstCode},
          {"condition08", Larkspur::Condition::notFirstCode},
          {"condition012", Larkspur::Condition::cycleCode (7, 7)}},
         {{5, 0}, {1, 4}, {2, 8}, {3, 8}, {4, 8}, {5, 8}}},
    };
    for (const auto& c : cases)
    {
        const auto state = stateWithLanes ({{"GlobalRestncBar", c.resync},
                                            {"block00", 1},
                                            {"block04", 1},
                                            {"block08", 1},
                                            {"block012", 1}},
                                           c.lanes);
        LarkspurAudioProcessor p (isolatedOptions());
        ASSERT_TRUE (p.restoreState (state.getData(), (int)state.getSize()));
        PatternExport::Request request;
        request.state = state;
        request.keys = {60};
        request.bars = PatternExport::barsToExport (p);
        ASSERT_EQ (request.bars, c.resync);

        const auto clip = PatternExport::render (request);
        std::set<std::pair<int, int>> played;
        for (const auto& e : clip)
            if (e.message.isNoteOn())
                played.insert ({(int)(e.sample / 88200) + 1,
                                (int)std::lround ((double)(e.sample % 88200) / 5512.5)});
        EXPECT_EQ (played, c.expected) << c.resync << " bars";
        expectNotesPaired (clip);

        const auto length = PatternExport::lengthInSamples (request);
        const auto playedOn = processorPlays (state, request.keys, request.tempo, 3 * length);
        for (int period = 0; period < 3; ++period)
            EXPECT_EQ (startsIn (playedOn, period * length, length), startsIn (clip, 0, length))
                << c.resync << " bars, period " << period;
    }
}

// A step 0 nudged earlier plays at the end of the period before. The clip holds it there, before
// it loops, and not at its start too: the plug-in playing on plays the clip over and over.
TEST (PatternExportLanes, AStepZeroNudgedEarlierSitsAtTheClipsEndAndNotAtItsStart)
{
    const std::pair<const char*, std::vector<int>> keysOfCases[] = {{"held keys", {60, 64}},
                                                                    {"fallback keys", {}}};
    for (const auto& [name, keys] : keysOfCases)
    {
        const auto state = stateWithLanes (
            {{"block00", 1}, {"block08", 1}, {"block10", 1}, {"GlobalRestncBar", 2}},
            {{"nudge00", -50}, {"nudge10", -20}, {"ratchet08", 2}, {"cc00", 33}});
        PatternExport::Request request;
        request.state = state;
        request.keys = keys;
        request.bars = 2.0;
        const auto clip = PatternExport::render (request);
        const auto length = PatternExport::lengthInSamples (request);
        expectNotesPaired (clip);

        std::vector<juce::int64> grid1Steps0, grid2Steps0;
        for (const auto& e : clip)
            if (e.message.isController())
            {
                EXPECT_EQ (e.message.getControllerValue(), 33) << name;
                grid1Steps0.push_back (e.sample); // one at the step's start, ahead of its notes
            }
            else if (e.message.isNoteOn() && e.message.getChannel() == 11 &&
                     e.sample % 88200 > 44100)
            {
                grid2Steps0.push_back (e.sample);
            }
        // Grid 1's step 0 of each bar, half a step early: the second bar's in the clip's first,
        // the next time round's at its end. Grid 2's step 0, a fifth of a step early, likewise.
        // (A step's length is a whole number of samples: the nudge is within a few of its share.)
        ASSERT_EQ (grid1Steps0.size(), 2u) << name;
        EXPECT_NEAR ((double)(88200 - grid1Steps0[0]), 5512.5 / 2.0, 5.0) << name;
        EXPECT_NEAR ((double)(length - grid1Steps0[1]), 5512.5 / 2.0, 5.0) << name;
        ASSERT_EQ (grid2Steps0.size(), 2u) << name;
        EXPECT_NEAR ((double)(length - grid2Steps0[1]), 5512.5 / 5.0, 5.0) << name;
        for (const auto& e : clip)
            EXPECT_FALSE (e.message.isNoteOn() && e.sample % 88200 < 100)
                << name << ": a note at a bar's start, " << e.sample;

        if (!keys.empty())
        {
            const auto playedOn = processorPlays (state, keys, request.tempo, 4 * length);
            for (int period = 1; period < 4; ++period)
                EXPECT_EQ (startsIn (playedOn, period * length, length), startsIn (clip, 0, length))
                    << name << ", period " << period;
        }
    }
}

// A clip of pitched, ratcheted, chance-laned, conditioned and later-nudged steps with a CC lane
// is what the render tool writes of the same state and keys, controllers and all: it begins
// with the keys pressed, as the render does.
TEST (PatternExportLanes, LanesPlayInTheClipAsTheRenderToolPlaysThem)
{
    const auto state = stateWithLanes ({{"block00", 1},
                                        {"block02", 1},
                                        {"block04", 1},
                                        {"block06", 2},
                                        {"block08", 1},
                                        {"block012", 1},
                                        {"block10", 1},
                                        {"ccNumber0", 20},
                                        {"GlobalRestncBar", 3}},
                                       {{"pitch00", 7},
                                        {"ratchet04", 3},
                                        {"chance06", 100},
                                        {"condition08", Larkspur::Condition::firstKeysCode},
                                        {"nudge012", 30},
                                        {"cc05", 64},
                                        {"pitch10", -12},
                                        {"condition02", Larkspur::Condition::newChordCode},
                                        // Past the 16 steps in use: plays nothing, moves nothing.
                                        {"nudge020", -40}});
    const juce::TemporaryFile stateFile (".state"), clip (".mid"), rendered (".mid");
    ASSERT_TRUE (stateFile.getFile().replaceWithData (state.getData(), state.getSize()));

    PatternExport::Request request;
    request.state = state;
    request.keys = {48, 55};
    request.tempo = 97.0;
    request.bars = 3.0;
    ASSERT_TRUE (PatternExport::exportToFile (request, clip.getFile()));

    RenderSettings render;
    render.stateFile = stateFile.getFile();
    render.heldKeys = request.keys;
    render.tempo = 97.0;
    render.bars = 3.0;
    const auto result = OfflineRender::run (render);
    ASSERT_EQ (result.error, "");
    ASSERT_TRUE (OfflineRender::writeMidiFile (result, render, rendered.getFile()));
    EXPECT_EQ (clipBytes (clip.getFile()), clipBytes (rendered.getFile()));

    juce::FileInputStream in (clip.getFile());
    juce::MidiFile file;
    ASSERT_TRUE (file.readFrom (in));
    std::map<int, int> notes;
    int controllers = 0;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* e : *file.getTrack (t))
        {
            if (e->message.isControllerOfType (20) && e->message.getControllerValue() == 64 &&
                e->message.getChannel() == 10)
                ++controllers;
            if (e->message.isNoteOn())
                ++notes[e->message.getNoteNumber()];
        }
    EXPECT_EQ (controllers, 3); // step 6's start in each of the three bars
    // Per bar: step 1 up a fifth (55), step 5 three times, steps 7, 9 (two keys) and 13 on C4,
    // grid 2's step 1 on G4 an octave down (43); step 3 in the first cycle, the keys' first.
    EXPECT_EQ (notes, (std::map<int, int>{{55, 3}, {48, 3 * 6 + 1}, {43, 3}}));
}

// Fill is held by a performer for a moment: a state saved while it was held still exports the
// pattern without it.
TEST (PatternExportLanes, FillHeldWhenTheStateWasSavedStaysOutOfTheClip)
{
    const auto state = stateWithLanes ({{"block00", 1}, {"block08", 1}, {"fill", 1}},
                                       {{"condition00", Larkspur::Condition::fillCode},
                                        {"condition08", Larkspur::Condition::notFillCode}});
    PatternExport::Request request;
    request.state = state;
    request.keys = {60};
    int notes = 0;
    for (const auto& e : PatternExport::render (request))
        if (e.message.isNoteOn())
        {
            ++notes;
            EXPECT_NEAR ((double)(e.sample % 88200), 44100.0, 10.0) << "not step 9 at " << e.sample;
        }
    EXPECT_EQ (notes, 4);
}
} // namespace
