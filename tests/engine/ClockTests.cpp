#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{
constexpr int stepLen = 5513; // a 16th at 120 BPM, 44100 Hz
constexpr int barLen = 88200; // four quarter notes

struct ClockFixture : ::testing::Test
{
    /** Holds C4 on channel 1 while stopped, so that grid 0 has a note to play. */
    void holdKey (int note = 60)
    {
        host.addInput (host.position, juce::MidiMessage::noteOn (1, note, (juce::uint8)100));
        host.run (1, 1);
        host.output.clear(); // the key passed through while stopped; only grid notes count
    }

    std::vector<juce::int64> noteOnSamples() const
    {
        std::vector<juce::int64> samples;
        for (const auto& e : noteOns (host.output))
            samples.push_back (e.sample);
        return samples;
    }

    EngineHarness host;
};

TEST_F (ClockFixture, CurrentStepFollowsTheStepTableSampleBySample)
{
    host.play();
    const auto& snap = host.getSnapshot();
    int expectedStep = 0, stepStart = 0;

    for (int sample = 0; sample < 3 * stepLen + 10; ++sample)
    {
        host.run (1, 1);
        if (sample == stepStart + stepLen)
        {
            ++expectedStep;
            stepStart = sample;
        }
        ASSERT_EQ (EngineSnapshot::get (snap.currentStep[0]), expectedStep) << "sample " << sample;
    }
}

TEST_F (ClockFixture, EveryActiveStepFiresOncePerCycle)
{
    for (int s = 0; s < 16; ++s)
        host.setParam ("block0" + juce::String (s), 1);
    host.setParam ("GlobalRestncBar", 4);
    holdKey();
    host.play();
    host.run (88201 * 2 + 10, 512);

    std::vector<juce::int64> expected;
    for (int cycle = 0; cycle < 2; ++cycle)
        for (int s = 0; s < 16; ++s)
            expected.push_back (cycle * 88201 + s * stepLen);
    expected.push_back (2 * 88201);
    EXPECT_EQ (noteOnSamples(), expected);
}

struct DelayRun
{
    int delayPercent;
};

class DelayedGrid : public ClockFixture, public ::testing::WithParamInterface<int>
{
};

// With any delay, each of the 16 steps fires exactly once per cycle: no doubled and no lost note.
// A negative delay also plays step 0 at the transport start, which it would otherwise skip.
TEST_P (DelayedGrid, EveryStepFiresExactlyOncePerCycle)
{
    for (int s = 0; s < 16; ++s)
        host.setParam ("block0" + juce::String (s), 1);
    host.setParam ("griddelay0", (float)GetParam());
    host.setParam ("GlobalRestncBar", 32);
    holdKey();
    host.play();
    host.run (88201 * 3, 256);

    const auto ons = noteOnSamples();
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        int inCycle = 0;
        for (auto t : ons)
            if (t >= cycle * 88201 && t < (cycle + 1) * 88201)
                ++inCycle;
        const int startDownbeat = cycle == 0 && GetParam() < 0 ? 1 : 0;
        EXPECT_EQ (inCycle, 16 + startDownbeat) << "cycle " << cycle;
    }
    for (size_t i = 1; i < ons.size(); ++i)
        EXPECT_GT (ons[i], ons[i - 1]);
}

INSTANTIATE_TEST_SUITE_P (Delays, DelayedGrid,
                          ::testing::Values (0, 1, 50, 99, -1, -50, -99, 33, -33));

// A negative delay starts a grid part-way into its cycle. At a restart (the transport start,
// a resync) step 0 still plays on the bar line, unless the cycle's own wrap played it just
// before; a positive delay plays it late as usual.
TEST_F (ClockFixture, StepZeroPlaysAtARestartThatANegativeDelayWouldSkip)
{
    struct Case
    {
        const char* name;
        float delay;
        int steps;
        std::vector<juce::int64> expected;
    };
    const Case cases[] = {
        // A 16-step cycle (88201) is a sample longer than a bar: its wrap plays step 0 5511
        // samples before each resync, within the 5513 of the delay, so nothing doubles.
        {"start, the wrap just before each resync", -50, 16, {0, 82689, 170889, 259089}},
        // A 32-step cycle is two bars long: each resync lands mid-cycle.
        {"start, resyncs mid-cycle", -50, 32, {0, 88200, 176400}},
        {"a short delay", -1, 32, {0, 88200, 176400}},
        {"a positive delay plays late", 50, 32, {5513, 88200 + 5513, 176400 + 5513}},
    };
    for (const auto& c : cases)
        for (int blockSize : {1, 300, 4096})
        {
            EngineHarness h;
            h.setParam ("block00", 1);
            h.setParam ("griddelay0", c.delay);
            h.setParam ("GridNum0", (float)c.steps);
            h.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
            h.run (1, 1);
            h.output.clear();
            h.play();
            h.run (3 * barLen - 100, blockSize);

            std::vector<juce::int64> ons;
            for (const auto& e : noteOns (h.output))
                ons.push_back (e.sample);
            EXPECT_EQ (ons, c.expected) << c.name << ", block size " << blockSize;
        }
}

// At 103 BPM and 48 kHz a bar is 111844.66 samples: most bar lines come 111845 samples apart,
// the very length of a 16-step cycle of 16ths. With the grid half an eighth note early (a whole
// 6990 samples), the cycle's wrap then plays step 0 exactly the delay before such a resync:
// that note is the bar's downbeat, and the resync must not play it a second time.
TEST (Resync, AWrapExactlyTheDelayBeforeTheResyncPlaysTheDownbeatOnce)
{
    for (int blockSize : {1, 256, 4096})
    {
        EngineHarness host (48000.0);
        host.playHead.bpm = 103.0;
        host.setParam ("block00", 1);
        host.setParam ("griddelay0", -50);
        host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
        host.run (1, 1);
        host.output.clear();
        host.play();
        host.run (560000, blockSize);

        std::vector<juce::int64> ons;
        for (const auto& e : noteOns (host.output))
            ons.push_back (e.sample);
        // Bar lines at 111845, 223690, 335534, 447379 and 559224: the wraps come 6990 samples
        // before each but the third (6989).
        EXPECT_EQ (ons, (std::vector<juce::int64>{0, 104855, 216700, 328545, 440389, 552234}))
            << "block size " << blockSize;
    }
}

TEST_F (ClockFixture, PositiveDelayMovesStepsLater)
{
    host.setParam ("block01", 1);
    host.setParam ("griddelay0", 50); // half an eighth: 5512.5 -> 5513 samples
    holdKey();
    host.play();
    host.run (4 * stepLen, 128);
    ASSERT_EQ (noteOnSamples().size(), 1u);
    EXPECT_EQ (noteOnSamples()[0], stepLen + 5513);
}

struct ResyncCase
{
    int bars;
    std::vector<juce::int64> expected;
};

class Resync : public ClockFixture, public ::testing::WithParamInterface<ResyncCase>
{
};

// A 15-step grid of 16ths drifts against the bar; the resync pulls it back every N bars.
TEST_P (Resync, RestartsAllGridsEveryNBars)
{
    host.setParam ("block00", 1);
    host.setParam ("GridNum0", 15);
    host.setParam ("GlobalRestncBar", (float)GetParam().bars);
    holdKey();
    host.play();
    host.run (4 * barLen + 10, 300);
    EXPECT_EQ (noteOnSamples(), GetParam().expected);
}

// 15 steps: cycle = (int)(15 * 5512.5 + 1) = 82688.
INSTANTIATE_TEST_SUITE_P (
    Bars, Resync,
    ::testing::Values (
        ResyncCase{1, {0, 82688, 88200, 170888, 176400, 259088, 264600, 347288, 352800}},
        ResyncCase{4, {0, 82688, 165376, 248064, 330752, 352800}},
        ResyncCase{2, {0, 82688, 165376, 176400, 259088, 341776, 352800}}));

TEST_F (ClockFixture, TransportStartRestartsEveryGrid)
{
    host.setParam ("block00", 1);
    host.setParam ("block10", 1);
    host.setParam ("GlobalRestncBar", 32);
    holdKey (60);
    holdKey (64);
    host.play();
    host.run (3000, 100);
    host.stop();
    host.run (100, 100);
    host.output.clear();

    holdKey (60);
    holdKey (64);
    host.jumpTo (12345); // start somewhere in the middle of a bar
    host.play();
    host.run (100, 100);
    const auto ons = noteOns (host.output);
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].sample, 12345);
    EXPECT_EQ (ons[1].sample, 12345);
}

TEST_F (ClockFixture, LoopBackCountsAsABarLine)
{
    host.setParam ("block00", 1);
    host.setParam ("GlobalRestncBar", 1);
    holdKey();
    host.play();
    host.run (20000, 500);       // ends mid-bar
    host.jumpTo (barLen + 1000); // a loop back to an earlier phase of a later bar
    host.run (500, 500);

    const auto ons = noteOnSamples();
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[1], barLen + 1000);
}

TEST_F (ClockFixture, TempoZeroFreezesEverything)
{
    host.setParam ("block00", 1);
    host.setParam ("block01", 1);
    holdKey();
    host.play();
    host.run (100, 100);
    const auto stepBefore = EngineSnapshot::get (host.getSnapshot().currentStep[0]);

    host.playHead.bpm = 0.0;
    const auto eventsBefore = host.output.size();
    host.run (20000, 500);
    EXPECT_EQ (host.output.size(), eventsBefore);
    EXPECT_EQ (EngineSnapshot::get (host.getSnapshot().currentStep[0]), stepBefore);
}

TEST_F (ClockFixture, ParameterAndTempoChangesActFromTheNextBlock)
{
    host.setParam ("block01", 1);
    holdKey();
    host.play();
    host.run (1000, 1000);
    host.setParam ("Speed0", 10); // "8n": steps of 11026 samples
    host.run (20000, 1000);
    const auto ons = noteOnSamples();
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0], 11026);
}

} // namespace

namespace
{
class ResyncAtAnyTempo : public ::testing::TestWithParam<double>
{
};

// A bar line inside a long block lands on the sample it lands on at a block start: the position
// counted within the block must not drift from the host's.
TEST_P (ResyncAtAnyTempo, BarLinesFallOnTheSameSampleWhateverTheBlockSize)
{
    auto render = [] (int blockSize)
    {
        EngineHarness host (48000.0);
        host.playHead.bpm = GetParam();
        host.setParam ("GlobalRestncBar", 2);
        host.setParam ("GridNum0", 7);
        for (int s : {0, 3, 5})
            host.setParam ("block0" + juce::String (s), 1);
        host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
        host.play();
        host.run (48000 * 20, blockSize);
        return host.output;
    };
    const auto reference = render (64);
    ASSERT_GT (reference.size(), 20u);
    EXPECT_EQ (render (4096), reference);
    EXPECT_EQ (render (1000), reference);
}

INSTANTIATE_TEST_SUITE_P (Tempi, ResyncAtAnyTempo, ::testing::Values (100.0, 133.0, 97.3));
} // namespace
