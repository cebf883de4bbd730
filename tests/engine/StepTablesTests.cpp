/*
 * Checks the arithmetic that turns grid settings, sample rate and tempo into step, cycle and note
 * lengths in whole samples, and the mapping from a running counter to a delayed position in the
 * cycle. computeGrid fills a GridTables from a GridSettings, and the tests read the result
 * directly, with no engine or transport involved. The delay checks work in two stages: delayOffset
 * turns a delay in samples into an offset, which delayedPosition then applies to the counter.
 */
#include "engine/StepTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
// Gives speed and note duration the same unit, so a note nominally lasts one step; tests that need
// another duration or active steps change the result. Values are cast because the settings hold
// floats.
GridSettings settingsWith (int speed, int steps, float gridShuffle = 0, float globalShuffle = 0)
{
    GridSettings s;
    s.speedUnit = (float)speed;
    s.durUnit = (float)speed;
    s.numSteps = (float)steps;
    s.gridShuffle = gridShuffle;
    s.globalShuffle = globalShuffle;
    return s;
}

TEST (StepTables, SixteenthsAt120BpmRoundStepsUpAndTheLastFillsTheCycle)
{
    GridTables t;
    StepTables::computeGrid (settingsWith (13, 16), 44100.0, 120.0f, t);

    EXPECT_DOUBLE_EQ (StepTables::unitLengthInSamples (13, 44100.0, 120.0f), 5512.5);
    // 5512.5 is rounded up to 5513 for the step but cut to 5512 for the note below. Fifteen steps
    // take 82695 samples, so the last one gets the remaining 88201 - 82695 = 5506.
    EXPECT_EQ (t.stepSamples, 5513);
    EXPECT_EQ (t.cycleSamples, 88201);
    for (int j = 0; j < 15; ++j)
        EXPECT_EQ (t.stepLength[(size_t)j], 5513) << j;
    EXPECT_EQ (t.stepLength[15], 5506);
    EXPECT_EQ (std::accumulate (t.stepLength.begin(), t.stepLength.begin() + 16, 0), 88201);
    EXPECT_EQ (t.noteSamples, 5512);
}

// Every unit against its length in quarter notes, at a few tempi and rates.
TEST (StepTables, AllUnitsHaveTheirLengthInQuarterNotes)
{
    // The position in the table is the unit number used by the speed and duration settings: 1 is a
    // whole note (4 quarters) and 13 a 16th (0.25). Reordering it would change what each number
    // means.
    const double quarters[] = {6,        4,        8.0 / 3,  3,        2,        4.0 / 3,
                               1.5,      1,        2.0 / 3,  0.75,     0.5,      1.0 / 3,
                               3.0 / 8,  0.25,     1.0 / 6,  3.0 / 16, 1.0 / 8,  1.0 / 12,
                               3.0 / 32, 1.0 / 16, 1.0 / 24, 3.0 / 64, 1.0 / 32, 1.0 / 48};
    const std::pair<double, float> settings[] = {
        {44100.0, 120.0f}, {48000.0, 93.5f}, {96000.0, 174.0f}};

    // For unit 13 at 44100 Hz and 120 BPM, 0.25 * 44100 * 60 / 120 = 5512.5.
    for (const auto& [rate, bpm] : settings)
        for (int i = 0; i < 24; ++i)
            EXPECT_NEAR (StepTables::unitLengthInSamples (i, rate, bpm),
                         quarters[i] * rate * 60.0 / (double)bpm, 1e-6)
                << "unit " << i << " at " << rate << " Hz, " << bpm << " BPM";
}

TEST (StepTables, ShuffleIsClampedToPlusMinus99Percent)
{
    GridTables t;
    // Grid and global shuffle add up: 75 + 75 = 150 percent is held at 99. Step 0 grows to 5513 *
    // 1.99, cut to 10970, and step 1 keeps at least 55 samples.
    StepTables::computeGrid (settingsWith (13, 16, 75, 75), 44100.0, 120.0f, t);
    EXPECT_EQ (t.stepLength[0], (int)(5513.0f * 1.99f));
    EXPECT_GE (t.stepLength[1], (int)(5513.0f * (1.0f - 0.99f)));

    GridTables negative;
    StepTables::computeGrid (settingsWith (13, 16, -75, -75), 44100.0, 120.0f, negative);
    // With a negative shuffle step 0 is the short one, at 1 percent of 5513, cut to 55.
    EXPECT_EQ (negative.stepLength[0], (int)(5513.0f * (1.0f - 0.99f)));
}

TEST (StepTables, StepsNeverRunPastTheCycle)
{
    // Each shuffle is used twice, so 40 gives 80 percent while 75 runs into the limit. Odd step
    // counts leave a last step without a partner in the long and short pairs.
    for (int shuffle : {-75, -40, 0, 33, 75})
        for (int steps : {2, 3, 7, 16, 31, 32})
            for (int speed : {0, 7, 13, 22, 23})
            {
                GridTables t;
                StepTables::computeGrid (
                    settingsWith (speed, steps, (float)shuffle, (float)shuffle), 48000.0, 137.0f,
                    t);
                const auto total =
                    std::accumulate (t.stepLength.begin(), t.stepLength.begin() + steps, 0LL);
                EXPECT_LE (total, t.cycleSamples) << shuffle << " " << steps << " " << speed;
                // A step may shrink to 0 samples but must not go negative.
                for (int j = 0; j < steps; ++j)
                    EXPECT_GE (t.stepLength[(size_t)j], 0);
            }
}

TEST (StepTables, NoteIsShortenedToTheSpanBeforeTheNextActiveStep)
{
    // A whole-note duration on 16ths: each note would overlap the next active step.
    auto s = settingsWith (13, 16);
    s.durUnit = 1; // "1n"
    s.blockState[0] = 1;
    s.blockState[2] = 1;
    s.blockState[3] = 1;
    GridTables t;
    StepTables::computeGrid (s, 44100.0, 120.0f, t);

    // The whole note wants 88200 samples but gets 2 * 5513 = 11026, the distance to step 2.
    EXPECT_EQ (t.noteLength[0], 2 * 5513); // steps 1 and 2 follow step 0
    EXPECT_EQ (t.noteLength[2], 5513);     // step 3 follows directly
    // Step 3 starts at 16539, so its note runs beyond the end of the cycle at 88201.
    EXPECT_EQ (t.noteLength[3], 88200);    // the last active step is never shortened
}

TEST (StepTables, LengthsThatComputeToZeroAreRaisedToOneSample)
{
    // 128th triplets at an absurd tempo with full shuffle: nominal lengths of a few samples.
    auto s = settingsWith (23, 32, 75, 75);
    // With every step on, each note except the last is limited by the length of its own step.
    s.blockState.fill (1.0f);
    GridTables t;
    // The unit is 8000 * 60 / 999 / 48, about 10 samples. A short step keeps 1 percent of that,
    // which cuts to 0.
    StepTables::computeGrid (s, 8000.0, 999.0f, t);
    EXPECT_GE (t.stepSamples, 1);
    EXPECT_GE (t.cycleSamples, 1);
    for (int j = 0; j < 32; ++j)
        EXPECT_GE (t.noteLength[(size_t)j], 1) << j;
}

// A cycle length and a delay, both in samples. The delay may be fractional, negative or longer
// than the cycle.
struct DelayCase
{
    int cycle;
    double delay;
};

class DelayedPosition : public ::testing::TestWithParam<DelayCase>
{
};

// Every position of the cycle occurs exactly once per cycle and advances by one per sample,
// whatever the delay's sign and fraction.
TEST_P (DelayedPosition, VisitsEveryPositionOncePerCycle)
{
    const auto c = GetParam();
    const int offset = StepTables::delayOffset (c.delay);
    std::vector<int> seen ((size_t)c.cycle, 0);
    // Starting from the cycle's last counter lets the first pass check the wrap too: with cycle 10
    // and delay 3, counter 9 gives 6 and counter 0 gives 7.
    int previous = StepTables::delayedPosition (c.cycle - 1, offset, c.cycle);

    for (int counter = 0; counter < c.cycle; ++counter)
    {
        const int p = StepTables::delayedPosition (counter, offset, c.cycle);
        // These are assertions because p is used as an index next, and a value out of range must
        // end the test first.
        ASSERT_GE (p, 0);
        ASSERT_LT (p, c.cycle);
        ++seen[(size_t)p];
        EXPECT_EQ (p, (previous + 1) % c.cycle) << "counter " << counter;
        previous = p;
    }
    for (int p = 0; p < c.cycle; ++p)
        EXPECT_EQ (seen[(size_t)p], 1) << "position " << p;
}

// The delays of 25 and -25.5 on a cycle of 3 go round it several times, so the offset has to be
// wrapped by more than one cycle.
INSTANTIATE_TEST_SUITE_P (Delays, DelayedPosition,
                          ::testing::Values (DelayCase{10, 0.0}, DelayCase{10, 3.0},
                                             DelayCase{10, 2.5}, DelayCase{10, -2.5},
                                             DelayCase{10, -3.0}, DelayCase{10, 0.4},
                                             DelayCase{88201, 2733.0 * 0.99},
                                             DelayCase{88201, -2756.0 * 0.5}, DelayCase{3, 25.0},
                                             DelayCase{3, -25.5}));

TEST (DelayedPosition, KeepsTheDelaysDirectionAndAmount)
{
    // A positive delay moves the steps later: position 0 comes D samples after the counter's 0.
    EXPECT_EQ (StepTables::delayedPosition (3, StepTables::delayOffset (3.0), 10), 0);
    // At counter 0 the delayed cycle is still 3 samples short of its start, hence 10 - 3 = 7.
    EXPECT_EQ (StepTables::delayedPosition (0, StepTables::delayOffset (3.0), 10), 7);
    // A fractional delay rounds to the sample at or after it.
    EXPECT_EQ (StepTables::delayedPosition (3, StepTables::delayOffset (2.5), 10), 0);
    // A negative delay moves them earlier.
    EXPECT_EQ (StepTables::delayedPosition (0, StepTables::delayOffset (-3.0), 10), 3);
    // Position 0 comes at counter 7, which is 3 samples before the counter wraps.
    EXPECT_EQ (StepTables::delayedPosition (7, StepTables::delayOffset (-3.0), 10), 0);
    // The sample at or after -2.5 is -2, so the steps come 2 samples early, not 3.
    EXPECT_EQ (StepTables::delayedPosition (0, StepTables::delayOffset (-2.5), 10), 2);
}
} // namespace
