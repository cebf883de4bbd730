#include "AllocationCounter.h"
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <random>
#include <thread>

// Named, as the engine tests are built in batches: no helper meets another file's.
namespace LaneTests
{
using namespace Larkspur;

namespace
{
using Configure = std::function<void (EngineHarness&)>;

// At 120 BPM and 44.1 kHz a 16th step is 5513 samples and its note 5512; a grid of two steps
// cycles every 11026 samples, and the grids resync at every bar of 88200.
constexpr int step16 = 5513;
constexpr int twoStepCycle = 11026;
constexpr int bar = 88200;

juce::MidiMessage on (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8)100);
}
juce::MidiMessage off (int note)
{
    return juce::MidiMessage::noteOff (1, note);
}

/** Any MIDI event as it went out: sample, then its three bytes. */
using Event = std::array<int, 4>;

struct Take
{
    std::vector<NoteEvent> notes; // note-ons and offs
    std::vector<Event> all;       // everything, controllers included
};

struct TimedInput
{
    juce::int64 sample; // from the start of the take
    juce::MidiMessage message;
};

/** Keys pressed while stopped, then samples of the transport playing (or, free running, of it
    standing still) in blocks that cycle through `blocks`, with input at its samples. The take's
    samples count from the first block on, whether or not the host's position moves. */
Take play (const Configure& setup, const std::vector<juce::MidiMessage>& keys, juce::int64 samples,
           const std::vector<int>& blocks = {256}, const std::vector<TimedInput>& input = {},
           bool hostPlays = true)
{
    EngineHarness host;
    setup (host);
    for (const auto& k : keys)
    {
        host.addInput (0, k);
        host.run (1, 1);
    }
    if (hostPlays)
        host.play();

    Take take;
    juce::int64 elapsed = 0;
    for (size_t b = 0; elapsed < samples; ++b)
    {
        const int n = (int)juce::jmin<juce::int64> (blocks[b % blocks.size()], samples - elapsed);
        for (const auto& in : input)
            if (in.sample >= elapsed && in.sample < elapsed + n)
                host.addInput (host.position + (in.sample - elapsed), in.message);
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
        elapsed += n;
    }
    return take;
}

Configure steps (int grid, std::initializer_list<int> on, int state = 1)
{
    return [grid, list = std::vector<int> (on), state] (EngineHarness& h)
    {
        for (int s : list)
            h.set (StemIndex::block, (float)state, grid, s);
    };
}

Configure lane (Lane::Id id, int grid, int step, int value)
{
    return [=] (EngineHarness& h) { h.setLane (id, grid, step, value); };
}

Configure param (int stem, float value, int grid = -1, int step = -1)
{
    return [=] (EngineHarness& h) { h.set (stem, value, grid, step); };
}

Configure all (std::vector<Configure> parts)
{
    return [parts] (EngineHarness& h)
    {
        for (const auto& p : parts)
            p (h);
    };
}

std::vector<juce::int64> onsets (const std::vector<NoteEvent>& notes, int channel = 10)
{
    std::vector<juce::int64> at;
    for (const auto& e : noteOns (notes))
        if (e.channel == channel)
            at.push_back (e.sample);
    return at;
}

/** Every note of a channel ends before that channel's next note starts and lasts a sample at
    least (one key: every note has the same number). */
void expectNoOverlapAndNoEmptyNote (const std::vector<NoteEvent>& notes, int channel)
{
    juce::int64 openedAt = -1;
    for (const auto& e : notes)
    {
        if (e.channel != channel)
            continue;
        if (e.velocity > 0)
        {
            ASSERT_EQ (openedAt, -1) << "overlapping notes at " << e.sample;
            openedAt = e.sample;
        }
        else
        {
            ASSERT_NE (openedAt, -1) << "a note-off without its note at " << e.sample;
            ASSERT_GE (e.sample - openedAt, 1) << "an empty note at " << e.sample;
            openedAt = -1;
        }
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Pitch

struct PitchCase
{
    const char* name;
    int pitch, octave, key, expectedNote;
};

class PitchLane : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (PitchLane, AddsSemitonesAfterTheOctaveAndWrapsLikeIt)
{
    const auto& c = GetParam();
    const auto take = play (all ({steps (0, {0}), param (StemIndex::octave, (float)c.octave, 0),
                                  lane (Lane::pitch, 0, 0, c.pitch)}),
                            {on (c.key)}, 6000);
    const std::vector<NoteEvent> expected{{0, 10, c.expectedNote, 100},
                                          {5512, 10, c.expectedNote, 0}};
    EXPECT_EQ (take.notes, expected);
}

INSTANTIATE_TEST_SUITE_P (Lanes, PitchLane,
                          ::testing::Values (PitchCase{"Default", 0, 0, 60, 60},
                                             PitchCase{"Fifth", 7, 0, 60, 67},
                                             PitchCase{"TwoOctavesDown", -24, 0, 60, 36},
                                             PitchCase{"UpPast127Wraps", 24, 2, 120, 40},
                                             PitchCase{"DownPast0Wraps", -24, -2, 10, 90}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Ratchet

struct RatchetCase
{
    const char* name;
    Configure setup;                 // besides key 60 and step 0 on
    std::vector<NoteEvent> expected; // over the first 12000 samples
};

class RatchetLane : public ::testing::TestWithParam<RatchetCase>
{
};

TEST_P (RatchetLane, SplitsTheStepEvenlyWithoutOverlap)
{
    const auto& c = GetParam();
    for (const auto& blocks : std::vector<std::vector<int>>{{256}, {1}, {4096}, {3, 997, 64}})
        EXPECT_EQ (play (all ({steps (0, {0}), c.setup}), {on (60)}, 12000, blocks).notes,
                   c.expected)
            << "first block size " << blocks[0];
}

INSTANTIATE_TEST_SUITE_P (
    Lanes, RatchetLane,
    ::testing::Values (
        RatchetCase{"OneIsThePlainStep",
                    lane (Lane::ratchet, 0, 0, 1),
                    {{0, 10, 60, 100}, {5512, 10, 60, 0}}},
        // 5513 samples in four: starts at 0, 1378, 2756, 4134; the last note runs to the end.
        RatchetCase{"FourInA16th",
                    lane (Lane::ratchet, 0, 0, 4),
                    {{0, 10, 60, 100},
                     {1378, 10, 60, 0},
                     {1378, 10, 60, 100},
                     {2756, 10, 60, 0},
                     {2756, 10, 60, 100},
                     {4134, 10, 60, 0},
                     {4134, 10, 60, 100},
                     {5513, 10, 60, 0}}},
        // Swing makes step 0 8269 samples long: starts at 0, 2756, 5512.
        RatchetCase{"ThreeInASwungStep",
                    all ({lane (Lane::ratchet, 0, 0, 3), param (StemIndex::gridShuffle, 50, 0)}),
                    {{0, 10, 60, 100},
                     {2756, 10, 60, 0},
                     {2756, 10, 60, 100},
                     {5512, 10, 60, 0},
                     {5512, 10, 60, 100},
                     {8269, 10, 60, 0}}},
        // A delay of half a 16th (5513 samples) moves the whole step, its second note with it.
        RatchetCase{
            "TwoInADelayedStep",
            all ({lane (Lane::ratchet, 0, 0, 2), param (StemIndex::gridDelay, 50, 0)}),
            {{5513, 10, 60, 100}, {8269, 10, 60, 0}, {8269, 10, 60, 100}, {11026, 10, 60, 0}}},
        // A 64th note is shorter than its share of the step: it keeps its own length.
        RatchetCase{"ShortNotesKeepTheirLength",
                    all ({lane (Lane::ratchet, 0, 0, 2), param (StemIndex::dur, 19, 0)}),
                    {{0, 10, 60, 100}, {1378, 10, 60, 0}, {2756, 10, 60, 100}, {4134, 10, 60, 0}}}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (RatchetLane, EightInTheShortestSwungStepsStillGiveEveryNoteASample)
{
    // 32nd steps at 300 BPM swung as far as they go: 2194 and 11 samples. Eight notes in 11
    // samples start at 0, 1, 2, 4, 5, 6, 8, 9.
    Configure setup = [] (EngineHarness& h)
    {
        h.playHead.bpm = 300.0;
        h.set (StemIndex::speed, 16, 0);
        h.set (StemIndex::dur, 16, 0);
        h.set (StemIndex::gridShuffle, 75, 0);
        h.set (StemIndex::shuffle, 75);
        for (int s = 0; s < 16; ++s)
        {
            h.set (StemIndex::block, 1, 0, s);
            h.setLane (Lane::ratchet, 0, s, 8);
        }
    };
    for (const auto& blocks : std::vector<std::vector<int>>{{1}, {512}, {4096}, {5, 333}})
    {
        const auto take = play (setup, {on (60)}, 40000, blocks);
        expectNoOverlapAndNoEmptyNote (take.notes, 10);
        const auto at = onsets (take.notes);
        // A cycle of 16 steps is 17641 samples: eight notes for each of them.
        EXPECT_EQ (std::count_if (at.begin(), at.end(), [] (auto s) { return s < 17641; }), 128);
        const std::vector<juce::int64> oddStep{2194, 2195, 2196, 2198, 2199, 2200, 2202, 2203};
        EXPECT_TRUE (std::includes (at.begin(), at.end(), oddStep.begin(), oddStep.end()));
    }
}

// ---------------------------------------------------------------------------------------------
// Chance

struct ChanceCase
{
    const char* name;
    int state, gridChance, stepChance;
    int expectedPlays; // of the 16 cycles of two bars
};

class ChanceLane : public ::testing::TestWithParam<ChanceCase>
{
};

TEST_P (ChanceLane, TakesTheStepsOwnChanceOnlyOnAChanceStep)
{
    const auto& c = GetParam();
    const auto take = play (all ({param (StemIndex::gridNum, 2, 0), steps (0, {0}, c.state),
                                  param (StemIndex::event, (float)c.gridChance, 0),
                                  lane (Lane::chance, 0, 0, c.stepChance)}),
                            {on (60)}, 2 * bar);
    EXPECT_EQ ((int)onsets (take.notes).size(), c.expectedPlays);
}

INSTANTIATE_TEST_SUITE_P (Lanes, ChanceLane,
                          ::testing::Values (ChanceCase{"OwnHundredOverridesTheGridsOne", 2, 1, 100,
                                                        16},
                                             ChanceCase{"GridKeepsItsHundred", 2, 100, 0, 16},
                                             ChanceCase{"AnAlwaysOnStepIgnoresIt", 1, 1, 1, 16},
                                             ChanceCase{"AnOffStepIgnoresIt", 0, 100, 100, 0}),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ChanceLane, AStepsOwnChanceShiftsNoOtherStepsDraws)
{
    // Step 1 draws with the grid's chance after step 0's draw: whatever step 0's chance, step
    // 1's take is the same.
    auto stepOneOnsets = [] (int stepZeroChance)
    {
        const auto take = play (all ({param (StemIndex::gridNum, 2, 0), steps (0, {0, 1}, 2),
                                      lane (Lane::chance, 0, 0, stepZeroChance)}),
                                {on (60)}, 4 * bar);
        std::vector<juce::int64> stepOne;
        for (auto at : onsets (take.notes))
            if ((at % bar) % twoStepCycle != 0)
                stepOne.push_back (at);
        return stepOne;
    };
    const auto reference = stepOneOnsets (0);
    EXPECT_GT (reference.size(), 4u);
    EXPECT_LT (reference.size(), 28u);
    for (int chance : {1, 37, 100})
        EXPECT_EQ (stepOneOnsets (chance), reference) << "step 0 at " << chance << " %";
}

TEST (ChanceLane, PlaysAtAboutItsRate)
{
    Configure setup = [] (EngineHarness& h)
    {
        h.set (StemIndex::gridNum, 32, 0);
        h.set (StemIndex::speed, 22, 0); // 128th notes: many steps quickly
        for (int s = 0; s < 32; ++s)
        {
            h.set (StemIndex::block, 2, 0, s);
            h.setLane (Lane::chance, 0, s, s < 16 ? 10 : 70); // on average 40 %
        }
    };
    const auto take = play (setup, {on (60)}, 44100 * 20, {512});
    const double stepsPlayed = 44100.0 * 20 / (44100.0 * 0.5 / 32);
    EXPECT_NEAR ((double)onsets (take.notes).size() / stepsPlayed, 0.40, 0.04);
}

// ---------------------------------------------------------------------------------------------
// Conditions

struct ConditionCase
{
    const char* name;
    int code; // on step 0 of a two-step grid
    Configure setup;
    std::vector<juce::MidiMessage> keys;
    std::vector<int> cycles; // of the eight of each bar, those in which step 0 plays
};

class ConditionLane : public ::testing::TestWithParam<ConditionCase>
{
};

TEST_P (ConditionLane, PlaysInTheCyclesItNamesCountedFromEachResync)
{
    const auto& c = GetParam();
    const auto take = play (all ({param (StemIndex::gridNum, 2, 0), steps (0, {0}),
                                  lane (Lane::condition, 0, 0, c.code), c.setup}),
                            c.keys, 2 * bar);
    std::vector<juce::int64> expected;
    for (int b = 0; b < 2; ++b)
        for (int cycle : c.cycles)
            expected.push_back (b * bar + cycle * twoStepCycle);

    std::vector<juce::int64> stepZero;
    for (auto at : onsets (take.notes))
        if ((at % bar) % twoStepCycle == 0)
            stepZero.push_back (at);
    EXPECT_EQ (stepZero, expected) << Condition::text (c.code);
}

const Configure nothing = [] (EngineHarness&) {};
const std::vector<juce::MidiMessage> oneKey{on (60)};
// Step 1 plays in every other cycle, as a condition of its own that "previous" then looks at.
const Configure stepOneEveryOther =
    all ({steps (0, {1}), lane (Lane::condition, 0, 1, Condition::cycleCode (1, 2))});

INSTANTIATE_TEST_SUITE_P (
    Lanes, ConditionLane,
    ::testing::Values (
        ConditionCase{"Always", 0, nothing, oneKey, {0, 1, 2, 3, 4, 5, 6, 7}},
        ConditionCase{"OneOfTwo", Condition::cycleCode (1, 2), nothing, oneKey, {0, 2, 4, 6}},
        ConditionCase{"TwoOfTwo", Condition::cycleCode (2, 2), nothing, oneKey, {1, 3, 5, 7}},
        // Eight cycles to a bar: the resync starts the count again before cycle 9 (9 of 3).
        ConditionCase{"OneOfThree", Condition::cycleCode (1, 3), nothing, oneKey, {0, 3, 6}},
        ConditionCase{"ThreeOfFour", Condition::cycleCode (3, 4), nothing, oneKey, {2, 6}},
        ConditionCase{"EightOfEight", Condition::cycleCode (8, 8), nothing, oneKey, {7}},
        ConditionCase{"First", Condition::firstCode, nothing, oneKey, {0}},
        ConditionCase{"NotFirst", Condition::notFirstCode, nothing, oneKey, {1, 2, 3, 4, 5, 6, 7}},
        ConditionCase{"Previous", Condition::previousCode, stepOneEveryOther, oneKey, {1, 3, 5, 7}},
        ConditionCase{
            "NotPrevious", Condition::notPreviousCode, stepOneEveryOther, oneKey, {0, 2, 4, 6}},
        ConditionCase{"FillReleased", Condition::fillCode, nothing, oneKey, {}},
        ConditionCase{"FillHeld",
                      Condition::fillCode,
                      param (StemIndex::fill, 1),
                      oneKey,
                      {0, 1, 2, 3, 4, 5, 6, 7}},
        ConditionCase{
            "NotFillReleased", Condition::notFillCode, nothing, oneKey, {0, 1, 2, 3, 4, 5, 6, 7}},
        ConditionCase{
            "NotFillHeld", Condition::notFillCode, param (StemIndex::fill, 1), oneKey, {}},
        ConditionCase{"TwoKeysWithOne", Condition::firstKeysCode, nothing, oneKey, {}},
        ConditionCase{"TwoKeysWithTwo",
                      Condition::firstKeysCode,
                      nothing,
                      {on (60), on (64)},
                      {0, 1, 2, 3, 4, 5, 6, 7}},
        ConditionCase{"FiveKeysWithFour",
                      Condition::lastKeysCode,
                      nothing,
                      {on (60), on (62), on (64), on (65)},
                      {}},
        ConditionCase{"FiveKeysWithFive",
                      Condition::lastKeysCode,
                      nothing,
                      {on (60), on (62), on (64), on (65), on (67)},
                      {0, 1, 2, 3, 4, 5, 6, 7}}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct NewChordCase
{
    const char* name;
    Configure setup;
    std::vector<juce::MidiMessage> keysBefore; // pressed while stopped
    std::vector<TimedInput> input;
    bool hostPlays;
    std::vector<NoteEvent> expectedOns; // note-ons of step 0 over two bars
};

class NewChordCondition : public ::testing::TestWithParam<NewChordCase>
{
};

TEST_P (NewChordCondition, PlaysOnlyInTheFirstCycleAfterTheKeysChanged)
{
    const auto& c = GetParam();
    const auto setup = all ({param (StemIndex::gridNum, 2, 0), steps (0, {0}),
                             lane (Lane::condition, 0, 0, Condition::newChordCode), c.setup});
    for (const auto& blocks : std::vector<std::vector<int>>{{256}, {1, 4096, 77}})
        EXPECT_EQ (
            noteOns (play (setup, c.keysBefore, 2 * bar, blocks, c.input, c.hostPlays).notes),
            c.expectedOns)
            << "first block " << blocks[0];
}

INSTANTIATE_TEST_SUITE_P (
    Lanes, NewChordCondition,
    ::testing::Values (
        // The first cycle after the start has new keys; a key added in cycle 2 makes cycle 3
        // new; the resync changes nothing.
        NewChordCase{"AddedKey",
                     nothing,
                     {on (60)},
                     {{30000, on (64)}},
                     true,
                     {{0, 10, 60, 100}, {3 * twoStepCycle, 10, 60, 100}}},
        // A key released under latch stays in the set: no new chord. A key pressed with none
        // down starts a new set.
        NewChordCase{"Latched",
                     param (StemIndex::latch, 1),
                     {on (60)},
                     {{30000, off (60)}, {50000, on (67)}},
                     true,
                     {{0, 10, 60, 100}, {5 * twoStepCycle, 10, 67, 100}}},
        // Free running starts with the first key: its first cycle has a new chord.
        NewChordCase{"FreeRunning",
                     param (StemIndex::freeRun, 1),
                     {},
                     {{1000, on (60)}, {20000, on (64)}},
                     false,
                     {{1000, 10, 60, 100}, {1000 + 2 * twoStepCycle, 10, 60, 100}}}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// CC

struct CcCase
{
    const char* name;
    Configure setup;             // besides key 60 on a grid of one step on
    std::vector<Event> expected; // over the first 6000 samples, every event
};

class CcLane : public ::testing::TestWithParam<CcCase>
{
};

TEST_P (CcLane, SendsTheValueAtTheStepsStartAheadOfItsNote)
{
    const auto& c = GetParam();
    EXPECT_EQ (play (all ({c.setup}), {on (60)}, 6000).all, c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Lanes, CcLane,
    ::testing::Values (
        CcCase{"NoneSendsNothing", steps (0, {0}), {{0, 0x99, 60, 100}, {5512, 0x99, 60, 0}}},
        CcCase{"DefaultController74",
               all ({steps (0, {0}), lane (Lane::cc, 0, 0, 64)}),
               {{0, 0xB9, 74, 64}, {0, 0x99, 60, 100}, {5512, 0x99, 60, 0}}},
        CcCase{"ZeroIsAValue",
               all ({steps (0, {0}), lane (Lane::cc, 0, 0, 0), param (StemIndex::ccNumber, 1, 0)}),
               {{0, 0xB9, 1, 0}, {0, 0x99, 60, 100}, {5512, 0x99, 60, 0}}},
        // Sent whether or not the gate plays: an off step and a failed condition too.
        CcCase{"OffStep", lane (Lane::cc, 0, 1, 127), {{step16, 0xB9, 74, 127}}},
        CcCase{"FailedCondition",
               all ({steps (0, {0}), lane (Lane::cc, 0, 0, 5),
                     lane (Lane::condition, 0, 0, Condition::notFirstCode)}),
               {{0, 0xB9, 74, 5}}},
        CcCase{"GridsOwnChannel",
               all ({param (StemIndex::gridMidiRoute, 3, 2), lane (Lane::cc, 2, 0, 9)}),
               {{0, 0xB2, 74, 9}}},
        CcCase{"MutedGridSendsNothing",
               all ({steps (0, {0}), lane (Lane::cc, 0, 0, 64), param (StemIndex::mute, 1, 0)}),
               {}}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Direction

namespace
{
/** A four-step grid whose steps show who they are: step s plays note 60 + s at velocity
    100 + s, and the slots swing so that each has its own timing. */
Configure numberedSteps (int direction)
{
    return [direction] (EngineHarness& h)
    {
        h.set (StemIndex::gridNum, 4, 0);
        h.set (StemIndex::gridShuffle, 40, 0);
        h.set (StemIndex::direction, (float)direction, 0);
        for (int s = 0; s < 4; ++s)
        {
            h.set (StemIndex::block, 1, 0, s);
            h.set (StemIndex::velGridButton, (float)(100 + s), 0, s);
            h.setLane (Lane::pitch, 0, s, s);
        }
    };
}

std::vector<int> stepsPlayed (const Take& take)
{
    std::vector<int> played;
    for (const auto& e : noteOns (take.notes))
    {
        if (e.channel != 10)
            continue;
        EXPECT_EQ (e.velocity - 100, e.note - 60) << "the step's own velocity";
        played.push_back (e.note - 60);
    }
    return played;
}
} // namespace

struct DirectionCase
{
    const char* name;
    int direction;
    std::vector<int> firstBar; // the steps of the bar's 16 slots; the next bar starts over
};

class DirectionSetting : public ::testing::TestWithParam<DirectionCase>
{
};

TEST_P (DirectionSetting, OrdersTheStepsAndKeepsTheSlotsTiming)
{
    const auto& c = GetParam();
    const auto take = play (numberedSteps (c.direction), {on (60)}, 2 * bar);
    auto expected = c.firstBar;
    expected.insert (expected.end(), c.firstBar.begin(), c.firstBar.end());
    EXPECT_EQ (stepsPlayed (take), expected);
    EXPECT_EQ (onsets (take.notes),
               onsets (play (numberedSteps (PlayDirection::forward), {on (60)}, 2 * bar).notes));
}

INSTANTIATE_TEST_SUITE_P (
    Lanes, DirectionSetting,
    ::testing::Values (
        DirectionCase{
            "Forward", PlayDirection::forward, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
        DirectionCase{
            "Reverse", PlayDirection::reverse, {3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0, 3, 2, 1, 0}},
        // The end steps once per turn, across the cycles.
        DirectionCase{
            "Pendulum", PlayDirection::pendulum, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3}}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (DirectionSetting, InAnyOtherOrderANoteEndsWithItsSlot)
{
    // Whole notes: forward, the note table cuts each at the next step; in another order each
    // ends where its slot does, before the next slot's note.
    for (int direction : {PlayDirection::reverse, PlayDirection::pendulum, PlayDirection::random})
    {
        const auto take =
            play (all ({numberedSteps (direction), param (StemIndex::dur, 4, 0)}), {on (60)}, bar);
        expectNoOverlapAndNoEmptyNote (take.notes, 10);
        EXPECT_EQ (onsets (take.notes).size(), 16u) << direction;
    }
}

TEST (DirectionSetting, RandomIsRepeatableAndLeavesTheChanceDrawsAlone)
{
    // Grid 1 plays chance steps; grid 0's random order must not change grid 1's take.
    auto withChanceGrid = [] (int direction) {
        return all ({numberedSteps (direction), steps (1, {0, 1, 2, 3, 4, 5, 6, 7}, 2)});
    };
    const std::vector<juce::MidiMessage> keys{on (60), on (70)};
    const auto forward = play (withChanceGrid (PlayDirection::forward), keys, 2 * bar);
    const auto random = play (withChanceGrid (PlayDirection::random), keys, 2 * bar);
    EXPECT_EQ (onsets (random.notes, 11), onsets (forward.notes, 11));

    const auto played = stepsPlayed (random);
    ASSERT_EQ (played.size(), 32u);
    EXPECT_TRUE (
        std::all_of (played.begin(), played.end(), [] (int s) { return s >= 0 && s < 4; }));
    EXPECT_NE (played, stepsPlayed (forward));
    EXPECT_EQ (onsets (random.notes), onsets (forward.notes, 10)) << "the slots keep their timing";

    const auto again = play (withChanceGrid (PlayDirection::random), keys, 2 * bar, {1, 4096, 31});
    EXPECT_EQ (again.notes, random.notes);
}

// ---------------------------------------------------------------------------------------------
// Nudge

struct NudgeCase
{
    const char* name;
    int steps, step, nudge;                // a grid of `steps` steps, `step` alone on, nudged
    std::vector<juce::int64> onsetsInABar; // each bar alike (the grids resync at every bar)
};

class NudgeLane : public ::testing::TestWithParam<NudgeCase>
{
};

TEST_P (NudgeLane, MovesTheStepOncePerCycleAcrossTheCycleEndAndTheResync)
{
    const auto& c = GetParam();
    const auto setup = all ({param (StemIndex::gridNum, (float)c.steps, 0), steps (0, {c.step}),
                             lane (Lane::nudge, 0, c.step, c.nudge)});
    std::vector<juce::int64> expected;
    for (int b = 0; b < 2; ++b)
        for (auto at : c.onsetsInABar)
            expected.push_back (b * bar + at);
    for (const auto& blocks : std::vector<std::vector<int>>{{256}, {1}, {4096}, {7, 1000, 129}})
    {
        const auto take = play (setup, {on (60)}, 2 * bar, blocks);
        EXPECT_EQ (onsets (take.notes), expected) << "first block " << blocks[0];
        expectNoOverlapAndNoEmptyNote (take.notes, 10);
    }
}

namespace
{
std::vector<juce::int64> everyCycle (juce::int64 first, juce::int64 cycle, juce::int64 until)
{
    std::vector<juce::int64> at;
    for (auto t = first; t < until; t += cycle)
        at.push_back (t);
    return at;
}

std::vector<juce::int64> startingWith (juce::int64 first, std::vector<juce::int64> rest)
{
    rest.insert (rest.begin(), first);
    return rest;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Lanes, NudgeLane,
    ::testing::Values (
        // Half of step 1's 5513 samples (2756, rounded toward zero) later or earlier.
        NudgeCase{"LaterByHalf", 2, 1, 50, everyCycle (8269, twoStepCycle, bar)},
        NudgeCase{"EarlierByHalf", 2, 1, -50, everyCycle (2757, twoStepCycle, bar)},
        // Three steps cycle every 16538 samples: the bar cuts its sixth cycle short before the
        // time step 0 would play early for a seventh, so it plays on time at the resync.
        NudgeCase{"FirstStepEarlierWhenTheResyncComesFirst", 3, 0, -50,
                  startingWith (0, everyCycle (16538 - 2756, 16538, bar))}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Step 0 a fifth (1102 samples) earlier plays at the end of the cycle before; the last cycle
// of a bar plays it at the end of that bar, for the next bar's first cycle, which does not play
// it again at the resync. Only the take's very first step, with no cycle before it, plays on
// time.
TEST (NudgeLane, FirstStepEarlierPlaysOverTheCycleEndAndTheResyncOnce)
{
    const auto setup =
        all ({param (StemIndex::gridNum, 2, 0), steps (0, {0}), lane (Lane::nudge, 0, 0, -20)});
    auto expected = startingWith (0, everyCycle (twoStepCycle - 1102, twoStepCycle, bar));
    const auto secondBar = everyCycle (bar + twoStepCycle - 1102, twoStepCycle, 2 * bar);
    expected.insert (expected.end(), secondBar.begin(), secondBar.end());
    ASSERT_EQ (expected[8], bar - 1094); // the second bar's first cycle, in the first bar
    ASSERT_EQ (expected.size(), 17u);
    for (const auto& blocks : std::vector<std::vector<int>>{{256}, {1}, {4096}, {7, 1000, 129}})
        EXPECT_EQ (onsets (play (setup, {on (60)}, 2 * bar, blocks).notes), expected)
            << "first block " << blocks[0];
}

TEST (NudgeLane, RatchetNotesMoveWithTheStepAndANudgedNoteEndsBeforeTheNext)
{
    struct Row
    {
        const char* name;
        Configure setup;
        std::vector<NoteEvent> expected; // the first 11100 samples
    };
    const std::vector<Row> rows{
        // Step 1 a fifth (1102) later: both notes of its ratchet move, past the slot's end.
        {"Ratchet",
         all ({param (StemIndex::gridNum, 2, 0), steps (0, {1}), lane (Lane::nudge, 0, 1, 20),
               lane (Lane::ratchet, 0, 1, 2)}),
         {{6615, 10, 60, 100}, {9371, 10, 60, 0}, {9371, 10, 60, 100}}},
        // Step 0 30 % (1653) later would still sound when step 1 begins: step 1 ends it.
        {"NextNote",
         all ({steps (0, {0, 1}), lane (Lane::nudge, 0, 0, 30), lane (Lane::pitch, 0, 1, 2)}),
         {{1653, 10, 60, 100}, {step16, 10, 60, 0}, {step16, 10, 62, 100}, {11025, 10, 62, 0}}},
        // Step 1 30 % earlier starts while step 0 sounds: it ends it.
        {"EarlierNote",
         all ({steps (0, {0, 1}), lane (Lane::nudge, 0, 1, -30), lane (Lane::pitch, 0, 1, 2)}),
         {{0, 10, 60, 100}, {3860, 10, 60, 0}, {3860, 10, 62, 100}, {9372, 10, 62, 0}}},
    };
    for (const auto& row : rows)
        for (const auto& blocks : std::vector<std::vector<int>>{{256}, {1}, {5000}})
            EXPECT_EQ (play (row.setup, {on (60)}, 11100, blocks).notes, row.expected)
                << row.name << ", first block " << blocks[0];
}

// ---------------------------------------------------------------------------------------------
// Every lane at once

namespace
{
/** Every lane and setting in use on several grids, with keys that change while it plays. */
Configure everyLane()
{
    return [] (EngineHarness& h)
    {
        h.set (StemIndex::globalRestncBar, 2);
        h.set (StemIndex::shuffle, 20);
        for (int g = 0; g < numGrids; ++g)
        {
            h.set (StemIndex::gridNum, (float)(5 + 3 * g), g);
            h.set (StemIndex::speed, (float)(12 + g), g);
            h.set (StemIndex::gridDelay, (float)(g * 23 - 45), g);
            h.set (StemIndex::event, 60, g);
            h.set (StemIndex::direction, (float)(g % 4), g);
            for (int s = 0; s < numSteps; ++s)
            {
                h.set (StemIndex::block, (float)((s + g) % 3), g, s);
                h.setLane (Lane::pitch, g, s, (s * 5) % 25 - 12);
                h.setLane (Lane::ratchet, g, s, 1 + (s + 2 * g) % 8);
                h.setLane (Lane::chance, g, s, (s * 13) % 101);
                h.setLane (Lane::condition, g, s, (s * 7 + g) % 47);
                h.setLane (Lane::cc, g, s, s % 3 == 0 ? -1 : s * 4);
                h.setLane (Lane::nudge, g, s, (s * 17 + g * 5) % 101 - 50);
            }
        }
    };
}

const std::vector<TimedInput> changingKeys{{20000, on (64)}, {45000, on (67)},   {70000, off (60)},
                                           {90000, on (72)}, {130000, off (64)}, {150000, on (62)}};
} // namespace

TEST (EveryLane, SameMidiForAnyBlockPartition)
{
    for (const bool hostPlays : {true, false})
    {
        auto setup = hostPlays ? everyLane() : all ({everyLane(), param (StemIndex::freeRun, 1)});
        const std::vector<juce::MidiMessage> chord{on (48), on (52), on (55), on (60)};
        auto keys = hostPlays ? chord : std::vector<juce::MidiMessage>{};
        auto input = changingKeys;
        if (!hostPlays) // the free run starts with the first key
            for (const auto& key : chord)
                input.insert (input.begin(), {100, key});

        const auto reference = play (setup, keys, 200000, {256}, input, hostPlays);
        ASSERT_GT (reference.notes.size(), 300u) << hostPlays;
        for (const auto& blocks : std::vector<std::vector<int>>{
                 {1}, {7}, {64}, {480}, {4096}, {1, 4096, 3, 129, 2, 1000}, {333, 17}})
            EXPECT_EQ (play (setup, keys, 200000, blocks, input, hostPlays).all, reference.all)
                << (hostPlays ? "playing" : "free running") << ", first block " << blocks[0];
    }
}

TEST (EveryLane, NoNoteOfAGridOverlapsAnotherAndEveryNoteEnds)
{
    // One key per grid (grid g plays the g-th lowest): each channel carries one grid. The
    // shortest notes, so that only the ratchets could make them meet.
    Configure shortNotes = [] (EngineHarness& h)
    {
        for (int g = 0; g < numGrids; ++g)
            h.set (StemIndex::dur, numUnits - 1, g);
    };
    const auto take = play (all ({everyLane(), shortNotes}),
                            {on (48), on (52), on (55), on (59), on (62)}, 200000);
    for (int channel = 10; channel < 15; ++channel)
        expectNoOverlapAndNoEmptyNote (take.notes, channel);
}

TEST (EveryLane, NoAllocationOnTheAudioThread)
{
    EngineHarness host;
    everyLane() (host);
    for (int note : {48, 52, 55, 59, 62})
    {
        host.addInput (0, on (note));
        host.run (1, 1);
    }
    host.play();
    host.run (4096, 512); // warm up: the first blocks may grow what prepare did not size
    std::size_t allocations = 0;
    for (int block : {1, 7, 64, 480, 4096, 2048, 3})
    {
        host.midi.clear();
        ScopedAllocationCounter counter;
        host.engine.process (host.playHead.getPosition(), block, host.midi);
        allocations += ScopedAllocationCounter::count();
        host.position += block;
        host.playHead.ppq = host.ppqAt (host.position);
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (EveryLane, AnEditReachesTheNextBlock)
{
    EngineHarness host;
    host.set (StemIndex::block, 1, 0, 0);
    host.addInput (0, on (60));
    host.run (1, 1);
    host.play();
    host.run (step16 * 16, 512); // one cycle at pitch 0
    host.output.clear();
    host.setLane (Lane::pitch, 0, 0, 5);
    host.run (step16 * 16, 512);
    ASSERT_FALSE (noteOns (host.output).empty());
    EXPECT_EQ (noteOns (host.output).front().note, 65);
}

TEST (LanesMailbox, TheReaderSeesOnlyWholeValuesWhileAWriterPosts)
{
    // Each posted value has every lane of every step set to the same number: a torn read would
    // show two numbers. The writer goes on until the reader has seen enough values change.
    LanesMailbox mailbox;
    std::atomic<bool> enough{false};
    std::atomic<int> lastPosted{-1};
    std::thread writer (
        [&]
        {
            StepLanes lanes;
            for (int n = 0; !enough && n < 50'000'000; ++n)
            {
                for (auto& grid : lanes.steps)
                    for (auto& step : grid)
                        step.pitch = n % 25;
                mailbox.post (lanes);
                lastPosted = n;
            }
        });
    int torn = 0, changes = 0, last = -1;
    for (long reads = 0; changes < 200 && reads < 100'000'000; ++reads)
    {
        mailbox.take();
        const auto& lanes = mailbox.current();
        const int first = lanes.steps[0][0].pitch;
        for (const auto& grid : lanes.steps)
            for (const auto& step : grid)
                torn += step.pitch != first ? 1 : 0;
        changes += first != last ? 1 : 0;
        last = first;
    }
    enough = true;
    writer.join();
    EXPECT_EQ (torn, 0);
    EXPECT_GE (changes, 200);
    mailbox.take();
    EXPECT_EQ (mailbox.current().steps[4][31].pitch, lastPosted % 25) << "the last value wins";
    EXPECT_FALSE (mailbox.take()) << "nothing new since";
}
} // namespace LaneTests
