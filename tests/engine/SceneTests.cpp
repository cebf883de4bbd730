#include "AllocationCounter.h"
#include "EngineHarness.h"

#include "model/SceneBank.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>

// Named, as the engine tests are built in batches: no helper meets another file's.
namespace SceneTests
{
using namespace Larkspur;

namespace
{
// At 120 BPM and 44.1 kHz a 16th step is 5513 samples and a bar 88200.
constexpr int step16 = 5513;
constexpr int bar = 88200;
constexpr int sceneA = 0, sceneB = 1, sceneC = 2;

juce::MidiMessage on (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8)100);
}
juce::MidiMessage programChange (int program, int channel = 1)
{
    return juce::MidiMessage::programChange (channel, program);
}

int indexOf (int stem, int grid = -1, int step = -1)
{
    return parameterIndex (stem, grid, step);
}

/** A scene with grid 0's steps `on` and other settings at a layout index. */
Scene scene (std::initializer_list<int> stepsOn, std::vector<std::pair<int, int>> values = {},
             std::vector<std::tuple<Lane::Id, int, int, int>> laneValues = {})
{
    Scene s;
    for (int step : stepsOn)
        s.values[(size_t)indexOf (StemIndex::block, 0, step)] = 1;
    for (const auto& [index, value] : values)
        s.values[(size_t)index] = value;
    for (const auto& [lane, grid, step, value] : laneValues)
        s.lanes.set (lane, grid, step, value);
    return s;
}

/** How the message thread answers a switch in these tests: after every block (as a timer
    would, later, but never inside a block), or never (the engine plays the overlay on). */
enum class HandOff
{
    afterEachBlock,
    never
};

struct TimedInput
{
    juce::int64 sample;
    juce::MidiMessage message;
};

struct SceneRun
{
    SceneBank bank;
    std::vector<std::pair<int, int>> live; // layout index, value: settings kept by scenes
    std::vector<TimedInput> input;
    // Host parameter "Scene" set before the block that holds this sample.
    std::vector<std::pair<juce::int64, int>> sceneParameter;
    bool freeRunning = false;
    HandOff handOff = HandOff::afterEachBlock;
    juce::int64 samples = 5 * bar;
};

struct Take
{
    std::vector<NoteEvent> notes;
    std::vector<std::array<int, 4>> all;             // sample and bytes of every event
    std::vector<std::pair<juce::int64, int>> queued; // block start, queued scene when it changed
};

/** The message thread's side of a switch, as the processor does it: the live values of the
    scene's parameters and the lanes set to the scene's, "Scene" to it, then the word to the
    engine. */
void handOff (EngineHarness& host, const SceneBank& bank, SequencerEngine::SceneSwitch& handled)
{
    const auto latest = host.engine.lastSceneSwitch();
    if (latest == handled)
        return;
    const auto& next = bank.scenes[(size_t)latest.scene];
    forEachParameter (
        [&] (const ParameterRef& p)
        {
            if (p.row.inScene())
                host.set (p.row.stem, (float)next.values[(size_t)p.index], p.grid, p.step);
        });
    host.setLanes (next.lanes);
    host.set (StemIndex::scene, (float)latest.scene);
    host.engine.liveValuesHoldScene (latest);
    handled = latest;
}

Take play (const SceneRun& run, const std::vector<int>& blocks)
{
    EngineHarness host;
    // Scene A is what the live values hold at the start.
    forEachParameter (
        [&] (const ParameterRef& p)
        {
            if (p.row.inScene())
                host.set (p.row.stem, (float)run.bank.scenes[0].values[(size_t)p.index], p.grid,
                          p.step);
        });
    host.setLanes (run.bank.scenes[0].lanes);
    forEachParameter (
        [&] (const ParameterRef& p)
        {
            for (const auto& [index, value] : run.live)
                if (index == p.index)
                    host.set (p.row.stem, (float)value, p.grid, p.step);
        });
    host.engine.setScenes (run.bank);
    if (run.freeRunning)
        host.set (StemIndex::freeRun, 1);

    if (!run.freeRunning)
    {
        host.addInput (0, on (60));
        host.run (1, 1);
        host.play();
    }

    SequencerEngine::SceneSwitch handled;
    Take take;
    int lastQueued = -1;
    juce::int64 elapsed = 0;
    for (size_t b = 0; elapsed < run.samples; ++b)
    {
        const int n =
            (int)juce::jmin<juce::int64> (blocks[b % blocks.size()], run.samples - elapsed);
        for (const auto& in : run.input)
            if (in.sample >= elapsed && in.sample < elapsed + n)
                host.addInput (host.position + (in.sample - elapsed), in.message);
        for (const auto& [at, value] : run.sceneParameter)
            if (at >= elapsed && at < elapsed + n)
                host.set (StemIndex::scene, (float)value);
        host.processOneBlock (n);
        for (const auto m : host.midi)
        {
            const auto* d = m.data;
            const auto at = elapsed + m.samplePosition;
            take.all.push_back (
                {(int)at, d[0], m.numBytes > 1 ? d[1] : 0, m.numBytes > 2 ? d[2] : 0});
            const auto msg = m.getMessage();
            if (msg.isNoteOnOrOff())
                take.notes.push_back ({at, msg.getChannel(), msg.getNoteNumber(),
                                       msg.isNoteOn() ? (int)msg.getVelocity() : 0});
        }
        const int queued = EngineSnapshot::get (host.getSnapshot().queuedScene);
        if (queued != lastQueued)
            take.queued.push_back ({elapsed, queued});
        lastQueued = queued;
        elapsed += n;
        if (run.handOff == HandOff::afterEachBlock)
            handOff (host, run.bank, handled);
    }
    // The end of the take stops the grids, which ends what sounds, so that every note of the
    // take has its end in it.
    host.stop();
    host.set (StemIndex::freeRun, 0);
    host.processOneBlock (1);
    for (const auto m : host.midi)
    {
        const auto msg = m.getMessage();
        if (msg.isNoteOnOrOff())
            take.notes.push_back ({elapsed, msg.getChannel(), msg.getNoteNumber(),
                                   msg.isNoteOn() ? (int)msg.getVelocity() : 0});
    }
    return take;
}

std::optional<juce::int64> firstOn (const Take& take, int note, juce::int64 from = 0)
{
    for (const auto& e : take.notes)
        if (e.velocity > 0 && e.note == note && e.sample >= from)
            return e.sample;
    return std::nullopt;
}

std::optional<juce::int64> lastOn (const Take& take, int note)
{
    std::optional<juce::int64> last;
    for (const auto& e : take.notes)
        if (e.velocity > 0 && e.note == note)
            last = e.sample;
    return last;
}

/** Every note-on is ended by a later note-off of its channel and number. */
void expectEveryNoteEnds (const Take& take, const std::string& what)
{
    std::map<std::pair<int, int>, int> sounding;
    for (const auto& e : take.notes)
        sounding[{e.channel, e.note}] += e.velocity > 0 ? 1 : -1;
    for (const auto& [key, count] : sounding)
        EXPECT_LE (count, 0) << what << ": channel " << key.first << " note " << key.second
                             << " left sounding";
}

/** Scene A plays grid 0's step 0 (note 60); B every 16th an octave up (72), with the resync
    every two bars in both. */
SceneBank twoScenes()
{
    SceneBank bank;
    const int resyncBars = indexOf (StemIndex::globalRestncBar);
    bank.scenes[sceneA] = scene ({0}, {{resyncBars, 2}});
    bank.scenes[sceneB] = scene ({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                 {{resyncBars, 2}, {indexOf (StemIndex::octave, 0), 1}});
    return bank;
}

const std::vector<std::vector<int>> partitions{
    {1}, {7}, {256}, {4096}, {13, 1000, 1, 4096, 77}, {333, 17}};

struct SwitchCase
{
    const char* name;
    int mode;       // "Scene change": 0 resync, 1 bar, 2 now
    bool byProgram; // a program change at the sample, else "Scene" before its block
    bool freeRunning;
    juce::int64 request;        // sample
    juce::int64 expectedSwitch; // the first note of B, the last of A before it
};

// Requested at 30000 (in bar 0): the next bar is at 88200, the next resync (every two bars)
// at 176400. At once, B's grid keeps its place: its next step starts at 6 * 5513 = 33078.
// "Scene" is read at the block's start: only a block that starts at the request is exact, so
// the parameter asks at a bar's distance from the switch (a block boundary at any partition
// listed is not guaranteed elsewhere).
const SwitchCase switchCases[]{
    {"ProgramResync", 0, true, false, 30000, 2 * bar},
    {"ProgramBar", 1, true, false, 30000, bar},
    {"ProgramNow", 2, true, false, 30000, 6 * step16},
    {"ProgramResyncFree", 0, true, true, 30000, 2 * bar},
    {"ProgramBarFree", 1, true, true, 30000, bar},
    {"ProgramNowFree", 2, true, true, 30000, 6 * step16},
    {"ParameterResync", 0, false, false, 30000, 2 * bar},
    {"ParameterBar", 1, false, false, 30000, bar},
};

class SceneSwitch : public ::testing::TestWithParam<SwitchCase>
{
};
} // namespace

TEST_P (SceneSwitch, LandsOnItsSampleForAnyBlockPartitionAndHandOff)
{
    const auto& c = GetParam();
    SceneRun run;
    run.bank = twoScenes();
    run.live = {{indexOf (StemIndex::sceneChange), c.mode}};
    run.freeRunning = c.freeRunning;
    if (c.freeRunning)
        run.input.push_back ({0, on (60)}); // the first key starts the free run
    if (c.byProgram)
        run.input.push_back ({c.request, programChange (sceneB)});
    else
        run.sceneParameter.push_back ({c.request, sceneB});

    const auto reference = play (run, {256});
    ASSERT_TRUE (firstOn (reference, 72).has_value());
    EXPECT_EQ (*firstOn (reference, 72), c.expectedSwitch);
    ASSERT_TRUE (lastOn (reference, 60).has_value());
    EXPECT_LT (*lastOn (reference, 60), c.expectedSwitch); // A plays no more
    // B plays on to the end: the overlay and the hand-off play it alike.
    EXPECT_GT (*lastOn (reference, 72), run.samples - 2 * step16);

    for (const auto handOff : {HandOff::afterEachBlock, HandOff::never})
        for (const auto& blocks : partitions)
        {
            if (!c.byProgram && blocks.size() > 1)
                continue; // the parameter is read at block starts, which these move
            auto other = run;
            other.handOff = handOff;
            EXPECT_EQ (play (other, blocks).all, reference.all)
                << "first block " << blocks[0]
                << (handOff == HandOff::never ? ", never handed off" : "");
        }
}

INSTANTIATE_TEST_SUITE_P (Scenes, SceneSwitch, ::testing::ValuesIn (switchCases),
                          [] (const auto& testParam)
                          { return std::string (testParam.param.name); });

TEST (SceneSwitch, TheQueuedSceneIsKnownAndASecondRequestReplacesTheFirst)
{
    SceneRun run;
    run.bank = twoScenes();
    run.bank.scenes[sceneC] = scene (
        {0}, {{indexOf (StemIndex::globalRestncBar), 2}, {indexOf (StemIndex::octave, 0), -1}});
    run.input = {{30000, programChange (sceneB)}, {60000, programChange (sceneC)}};
    run.samples = 3 * bar;
    const auto take = play (run, {512});

    EXPECT_FALSE (firstOn (take, 72).has_value()); // B never played
    ASSERT_TRUE (firstOn (take, 48).has_value());
    EXPECT_EQ (*firstOn (take, 48), 2 * bar);
    // Queued: B from the block holding 30000, then C, then none once C plays.
    const std::vector<std::pair<juce::int64, int>> expected{
        {30000 / 512 * 512, sceneB}, {60000 / 512 * 512, sceneC}, {2 * bar / 512 * 512, -1}};
    EXPECT_EQ (take.queued, expected);
}

namespace
{
struct ProgramCase
{
    const char* name;
    int program, channel;
    bool switchOn;
    bool switches;
};

// The grids send on channels 10..14 by default: a program change there is a grid's own output.
const ProgramCase programCases[]{
    {"KeyChannel", sceneB, 1, true, true},        {"AnyOtherChannel", sceneB, 16, true, true},
    {"GridsOwnChannel", sceneB, 10, true, false}, {"SwitchedOff", sceneB, 1, false, false},
    {"PastTheLastScene", 8, 1, true, false},
};

class ProgramChange : public ::testing::TestWithParam<ProgramCase>
{
};
} // namespace

TEST_P (ProgramChange, SwitchesOnlyFromTheKeysAndWhenAllowed)
{
    const auto& c = GetParam();
    SceneRun run;
    run.bank = twoScenes();
    run.bank.scenes[sceneB].values[(size_t)indexOf (StemIndex::globalRestncBar)] = 1;
    run.live = {{indexOf (StemIndex::sceneChange), 2},
                {indexOf (StemIndex::programChangeScenes), c.switchOn ? 1 : 0}};
    run.input = {{30000, programChange (c.program, c.channel)}};
    run.samples = 2 * bar;
    const auto take = play (run, {256});
    EXPECT_EQ (firstOn (take, 72).has_value(), c.switches);
}

INSTANTIATE_TEST_SUITE_P (Scenes, ProgramChange, ::testing::ValuesIn (programCases),
                          [] (const auto& testParam)
                          { return std::string (testParam.param.name); });

TEST (SceneChain, AdvancesAtEachResyncFromItsFirstSceneAndStaysWhenSwitchedOff)
{
    // Each scene plays step 0 with its own pitch: A 60, B 62, C 64; the resync every bar.
    SceneRun run;
    for (int s : {sceneA, sceneB, sceneC})
        run.bank.scenes[(size_t)s] = scene ({0}, {}, {{Lane::pitch, 0, 0, 2 * s}});
    ASSERT_TRUE (SceneChain::parse ("B B C A", run.bank.chain));
    run.live = {{indexOf (StemIndex::sceneChain), 1}};
    run.samples = 6 * bar;

    const auto take = play (run, {500});
    std::vector<int> notesAtBars;
    for (const auto& e : noteOns (take.notes))
        if (e.sample % bar == 0)
            notesAtBars.push_back (e.note);
    EXPECT_EQ (notesAtBars, (std::vector<int>{62, 62, 64, 60, 62, 62}));

    for (const auto& blocks : partitions)
        for (const auto handOff : {HandOff::afterEachBlock, HandOff::never})
        {
            auto other = run;
            other.handOff = handOff;
            EXPECT_EQ (play (other, blocks).all, take.all) << "first block " << blocks[0];
        }

    // "Chain" off: the scene playing stays.
    run.live = {};
    run.sceneParameter = {{0, sceneC}};
    const auto off = play (run, {500});
    for (const auto& e : noteOns (off.notes))
        EXPECT_EQ (e.note, 64) << e.sample;
}

TEST (SceneHandOff, LiveEditsPlayOnlyOnceTheHandOffIsDone)
{
    // Until the message thread has set the live values, a change of them does not reach the
    // scene that plays (the overlay holds it); after, it does.
    for (const bool handedOff : {false, true})
    {
        EngineHarness host;
        SceneBank bank = twoScenes();
        host.set (StemIndex::block, 1, 0, 0);
        host.set (StemIndex::globalRestncBar, 2);
        host.set (StemIndex::sceneChange, 2);
        host.engine.setScenes (bank);
        host.addInput (0, on (60));
        host.run (1, 1);
        host.play();
        host.set (StemIndex::scene, sceneB);
        host.run (bar, 512);
        ASSERT_EQ (host.engine.lastSceneSwitch().scene, sceneB);
        SequencerEngine::SceneSwitch handled;
        if (handedOff)
            handOff (host, bank, handled);
        host.set (StemIndex::octave, -1, 0); // a host's automation of the playing scene
        host.output.clear();
        host.run (bar, 512);
        const auto ons = noteOns (host.output);
        ASSERT_FALSE (ons.empty());
        EXPECT_EQ (ons.back().note, handedOff ? 48 : 72) << handedOff;
        // The settings no scene holds are always the live ones: the channel is.
        EXPECT_EQ (ons.back().channel, 10);
    }
}

TEST (SceneHandOff, SwitchingBackBeforeTheAnswerPlaysTheBanksCopyUntilTheLatestIsAnswered)
{
    // A, then B, then A again before the message thread answered. The live values still held A
    // a moment ago, but the message thread may be half-way to B's by now: A plays from the
    // bank's copy (octave -2: note 36), whatever the live values hold meanwhile, until the
    // answer to the latest switch.
    EngineHarness host;
    SceneBank bank = twoScenes();
    bank.scenes[sceneA].values[(size_t)indexOf (StemIndex::octave, 0)] = -2;
    host.set (StemIndex::block, 1, 0, 0);
    host.set (StemIndex::sceneChange, 2);
    host.engine.setScenes (bank);
    host.addInput (0, on (60));
    host.run (1, 1);
    host.play();
    host.addInput (host.position + 100, programChange (sceneB));
    host.run (512, 512);
    const auto toB = host.engine.lastSceneSwitch();
    ASSERT_EQ (toB.scene, sceneB);
    host.addInput (host.position + 100, programChange (sceneA));
    host.run (512, 512);
    const auto backToA = host.engine.lastSceneSwitch();
    ASSERT_EQ (backToA.scene, sceneA);

    auto lastNote = [&host]
    {
        host.output.clear();
        host.run (2 * bar, 512);
        const auto ons = noteOns (host.output);
        return ons.empty() ? -1 : ons.back().note;
    };
    // Half-way to B (its octave set, its steps not yet), then B answered: A's copy plays on.
    host.set (StemIndex::octave, 1, 0);
    EXPECT_EQ (lastNote(), 36);
    host.engine.liveValuesHoldScene (toB);
    EXPECT_EQ (lastNote(), 36);
    // The latest answered: the live values, now A's, play, and so does an edit of them.
    host.set (StemIndex::octave, -2, 0);
    host.engine.liveValuesHoldScene (backToA);
    EXPECT_EQ (lastNote(), 36);
    host.set (StemIndex::octave, 0, 0);
    EXPECT_EQ (lastNote(), 60);
}

namespace
{
struct StuckCase
{
    const char* name;
    int mode;
    std::vector<std::pair<int, int>> aValues, bValues;
    std::vector<std::tuple<Lane::Id, int, int, int>> aLanes;
};

const int wholeNote = 0; // the longest note unit

const StuckCase stuckCases[]{
    {"RatchetAtResync", 0, {}, {}, {{Lane::ratchet, 0, 5, 8}, {Lane::ratchet, 0, 15, 8}}},
    {"RatchetAtBar", 1, {}, {}, {{Lane::ratchet, 0, 5, 8}, {Lane::ratchet, 0, 15, 8}}},
    {"RatchetNow", 2, {}, {}, {{Lane::ratchet, 0, 5, 8}, {Lane::ratchet, 0, 15, 8}}},
    {"LongNoteAtBar", 1, {{indexOf (StemIndex::dur, 0), wholeNote}}, {}, {}},
    {"LongNoteNow", 2, {{indexOf (StemIndex::dur, 0), wholeNote}}, {}, {}},
    {"MutedInTheNewScene", 2, {}, {{indexOf (StemIndex::mute, 0), 1}}, {}},
    {"FewerStepsInTheNewSceneNow", 2, {}, {{indexOf (StemIndex::gridNum, 0), 2}}, {}},
    {"FewerStepsInTheNewSceneAtBar", 1, {}, {{indexOf (StemIndex::gridNum, 0), 2}}, {}},
};

class SceneSwitchNotes : public ::testing::TestWithParam<StuckCase>
{
};
} // namespace

TEST_P (SceneSwitchNotes, EveryNoteEndsAndTheOldSceneStartsNoneAfterTheSwitch)
{
    const auto& c = GetParam();
    SceneRun run;
    const int resyncBars = indexOf (StemIndex::globalRestncBar);
    auto aValues = c.aValues;
    aValues.push_back ({resyncBars, 2});
    auto bValues = c.bValues;
    bValues.push_back ({resyncBars, 2});
    bValues.push_back ({indexOf (StemIndex::octave, 0), 1});
    run.bank.scenes[sceneA] =
        scene ({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, aValues, c.aLanes);
    run.bank.scenes[sceneB] =
        scene ({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, bValues);
    run.live = {{indexOf (StemIndex::sceneChange), c.mode}};
    // Half-way into a step (and into its ratchet) of bar 0.
    const juce::int64 request = 5 * step16 + step16 / 2 + 10;
    run.input = {{request, programChange (sceneB)}};
    run.samples = 3 * bar;

    const juce::int64 switchAt = c.mode == 0 ? 2 * bar : c.mode == 1 ? bar : request;
    for (const auto& blocks : partitions)
    {
        const auto take = play (run, blocks);
        const std::string what =
            std::string (c.name) + ", first block " + std::to_string (blocks[0]);
        expectEveryNoteEnds (take, what);
        for (const auto& e : take.notes)
        {
            if (e.velocity > 0 && e.note == 60)
            {
                EXPECT_LT (e.sample, switchAt) << what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Scenes, SceneSwitchNotes, ::testing::ValuesIn (stuckCases),
                          [] (const auto& testParam)
                          { return std::string (testParam.param.name); });

TEST (SceneSwitch, NoAllocationWhenSwitchingChainingOrTakingAProgramChange)
{
    EngineHarness host;
    SceneBank bank;
    for (int s = 0; s < numScenes; ++s)
        bank.scenes[(size_t)s] = scene ({0, 2, 4, 6}, {}, {{Lane::ratchet, 0, 0, 1 + s}});
    ASSERT_TRUE (SceneChain::parse ("ABCDEFGHHGFEDCBA", bank.chain));
    host.set (StemIndex::sceneChain, 1);
    host.engine.setScenes (bank);
    host.addInput (0, on (60));
    host.run (1, 1);
    host.play();
    host.run (4096, 512); // warm up
    std::size_t allocations = 0;
    int program = 0;
    for (int round = 0; round < 40; ++round)
        for (int block : {1, 7, 64, 480, 4096, 2048, 3})
        {
            host.midi.clear();
            host.midi.addEvent (programChange (program++ % numScenes), 0);
            host.set (StemIndex::sceneChange, (float)(round % 3));
            ScopedAllocationCounter counter;
            host.engine.process (host.playHead.getPosition(), block, host.midi);
            allocations += ScopedAllocationCounter::count();
            host.position += block;
            host.playHead.ppq = host.ppqAt (host.position);
        }
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (host.engine.lastSceneSwitch().generation, 40u);
}
TEST (SceneMailbox, TheReaderSeesOnlyWholeBanksWhileAWriterPosts)
{
    // Each bank posted has every scene's every step velocity and its chain's length set to the
    // same number: a torn read would show two numbers.
    SceneMailbox mailbox;
    std::atomic<bool> enough{false};
    std::thread writer (
        [&]
        {
            SceneBank bank;
            for (int n = 0; !enough && n < 5'000'000; ++n)
            {
                for (auto& s : bank.scenes)
                    for (int step = 0; step < numSteps; ++step)
                        s.values[(size_t)indexOf (StemIndex::velGridButton, 4, step)] = n % 17;
                bank.chain.length = n % 17;
                mailbox.post (bank);
            }
        });
    int torn = 0, changes = 0, last = -1;
    bool taken = false; // before the first post, the reader holds a bank of defaults
    for (long reads = 0; changes < 100 && reads < 50'000'000; ++reads)
    {
        taken = mailbox.take() || taken;
        if (!taken)
            continue;
        const auto& bank = mailbox.current();
        const int first = bank.scenes[0].values[(size_t)indexOf (StemIndex::velGridButton, 4, 0)];
        for (const auto& s : bank.scenes)
            for (int step = 0; step < numSteps; ++step)
                torn += s.values[(size_t)indexOf (StemIndex::velGridButton, 4, step)] != first;
        torn += bank.chain.length != first ? 1 : 0;
        changes += first != last ? 1 : 0;
        last = first;
    }
    enough = true;
    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_GE (changes, 100);
}

} // namespace SceneTests
