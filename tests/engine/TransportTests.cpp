#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{
/** A session with the transport events a player makes: a start, a loop back mid-bar, a tempo
    change, a stop and a restart, with a busy pattern and delays both ways. */
std::vector<NoteEvent> playSession (int blockSize, bool reportsOnChangeOnly, bool reportsPpq = true,
                                    int ppqTicksPerQuarter = 0, bool emptyBlocks = false)
{
    EngineHarness host (48000.0);
    host.emptyBlockBeforeEach = emptyBlocks;
    host.reportsOnChangeOnly = reportsOnChangeOnly;
    host.playHead.reportsPpq = reportsPpq;
    host.ppqTicksPerQuarter = ppqTicksPerQuarter;

    for (int g = 0; g < 5; ++g)
        for (int s = 0; s < 16; s += (g + 1))
            host.setParam ("block" + juce::String (g) + juce::String (s), 1.0f);
    host.setParam ("griddelay2", 37);
    host.setParam ("griddelay3", -61);
    host.setParam ("gridshuffle1", 40);
    host.setParam ("Speed4", 16);
    host.setParam ("GlobalRestncBar", 2);

    auto holdChord = [&host]
    {
        for (int note : {48, 55, 60, 64, 67})
            host.addInput (host.position, juce::MidiMessage::noteOn (1, note, (juce::uint8)100));
        host.run (1, 1);
    };

    holdChord();
    host.play();
    host.run (130000, blockSize);
    host.jumpTo (96000 + 20000); // a loop back to the middle of bar 2
    host.run (60000, blockSize);
    const double ppqAtChange = host.ppqAt (host.position); // a tempo change while rolling
    host.playHead.bpm = 97.0;
    host.ppqOffset = ppqAtChange - (double)host.position * 97.0 / 60.0 / 48000.0;
    host.run (70000, blockSize);
    host.stop();
    host.run (blockSize, blockSize);
    holdChord();
    host.jumpTo (0);
    host.ppqOffset = 0.0;
    host.playHead.bpm = 120.0;
    host.play();
    host.run (50000, blockSize);
    return host.output;
}

// Hosts that report the position only when the transport changes (every LV2 host does) give
// the same MIDI as hosts that report it with every block, whatever the block size.
TEST (HostPosition, CountingOnBetweenReportsPlaysAsIfEveryBlockWereReported)
{
    const auto reference = playSession (256, false);
    ASSERT_GT (noteOns (reference).size(), 100u);

    for (int blockSize : {1, 7, 64, 256, 480, 1024, 4096})
        EXPECT_EQ (playSession (blockSize, true), reference) << "block size " << blockSize;
}

// jalv's reports reach the plug-in with a sample position but no musical one: the sample
// position tells rolling on from a jump (the loop, the return to the start).
TEST (HostPosition, ReportsWithOnlyASamplePositionFollowJumpsAndCountOn)
{
    const auto reference = playSession (256, false);
    for (int blockSize : {1, 64, 256, 4096})
        EXPECT_EQ (playSession (blockSize, true, false), reference) << "block size " << blockSize;
}

// A host that rounds its position to a tick (Ardour: 1920 to the quarter note) reports it a
// little behind the count at most blocks; that is no jump back, and no bar line.
TEST (HostPosition, AHostRoundingItsPositionPlaysAsAnExactOne)
{
    const auto reference = playSession (256, false);
    for (int blockSize : {64, 256, 1024})
        EXPECT_EQ (playSession (blockSize, false, true, 1920), reference)
            << "block size " << blockSize;
}

// A host may send a block of no samples between any two (LV2 and VST3 hosts do, to deliver
// events): it takes no time, and the input it carries plays as at the next block's start.
TEST (HostPosition, EmptyBlocksBetweenBlocksChangeNothing)
{
    const auto reference = playSession (256, false);
    for (bool onChangeOnly : {false, true})
        for (int blockSize : {64, 256, 1024})
            EXPECT_EQ (playSession (blockSize, onChangeOnly, true, 0, true), reference)
                << "block size " << blockSize << (onChangeOnly ? ", reports on change" : "");
    EXPECT_EQ (playSession (256, false, true, 1920, true), reference) << "a rounding host";
    EXPECT_EQ (playSession (256, true, false, 0, true), reference) << "sample positions only";
}

// Only step 0 of grid 1 on: one note a bar, not one a block, when the host stays quiet.
TEST (HostPosition, AStepPlaysOnceABarWhenTheHostReportsOnlyTheStart)
{
    EngineHarness host (48000.0);
    host.reportsOnChangeOnly = true;
    host.setParam ("block00", 1.0f);
    host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    host.run (1, 1);
    host.output.clear();
    host.play();
    host.run (4 * 96000, 256); // four bars at 120 BPM

    std::vector<juce::int64> onsets;
    for (const auto& e : noteOns (host.output))
        onsets.push_back (e.sample);
    EXPECT_EQ (onsets, (std::vector<juce::int64>{0, 96000, 192000, 288000}));
}

// A host that reports its play state and tempo but no position at all: while stopped the
// count stands still, so the first bar line after the start comes a bar after it.
TEST (HostPosition, APlayStateWithoutAnyPositionStandsStillWhileStopped)
{
    EngineHarness host (48000.0);
    host.playHead.reportsPpq = false;
    host.playHead.reportsSamplePosition = false;
    host.setParam ("block00", 1.0f);
    host.setParam ("GlobalRestncBar", 1.0f);
    host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    host.run (1, 1);
    host.run (3 * 48000 + 100, 256); // stopped for a bar and a half and a bit
    host.output.clear();
    host.play();
    host.run (3 * 96000, 256);

    std::vector<juce::int64> onsets;
    for (const auto& e : noteOns (host.output))
        onsets.push_back (e.sample);
    EXPECT_EQ (onsets, (std::vector<juce::int64>{0, 96000, 192000}));
}

// A host that never reports a position keeps the sequencer stopped: keys pass through.
TEST (HostPosition, AHostThatNeverReportsKeepsTheSequencerStopped)
{
    EngineHarness host (48000.0);
    host.setParam ("block00", 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8)100), 3);
    for (int block = 0; block < 50; ++block)
    {
        host.engine.process ({}, 256, midi);
        EXPECT_EQ (midi.getNumEvents(), block == 0 ? 1 : 0) << "block " << block;
        midi.clear();
    }
    EXPECT_FALSE (host.getSnapshot().hostPlaying.load());
}
// A host whose clock runs at another rate than the plug-in was prepared at (a VST3 host that
// never set up its processing): its sample position rolls on with every block and its musical
// position agrees with it at the host's own rate. The grids follow the host's bars, once a
// bar, and do not restart every few blocks.
struct ClockRateCase
{
    double preparedRate;
    double hostRate;
    int ticksPerQuarter; // 0: an exact position; 1920: rounded as Ardour does
};

void PrintTo (const ClockRateCase& c, std::ostream* os)
{
    *os << "prepared at " << c.preparedRate << ", host at " << c.hostRate << ", "
        << c.ticksPerQuarter << " ticks";
}

class HostClockAtAnotherRate : public ::testing::TestWithParam<ClockRateCase>
{
};

TEST_P (HostClockAtAnotherRate, RestartsTheGridsOnceABarOfTheHost)
{
    const auto& c = GetParam();
    EngineHarness host (c.hostRate); // the host's clock and positions
    host.ppqTicksPerQuarter = c.ticksPerQuarter;
    const auto start = host.playHead.getPosition();
    host.engine.prepare (c.preparedRate, &start);

    // Only step 0 of a cycle of four bars or more: it plays at the start and at every resync.
    host.setParam ("Speed0", 10);
    host.setParam ("GridNum0", 32);
    host.setParam ("block00", 1.0f);
    host.setParam ("GlobalRestncBar", 1.0f);
    host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    host.run (1, 1);
    host.output.clear();
    host.play();
    const auto bar = (juce::int64) (2.0 * c.hostRate); // four quarter notes at 120 BPM
    // A bar line may come a little before the host's when the count ran ahead of a slower
    // clock before its rate showed: by no more than a host's rounding and two blocks of the
    // difference. Rounded positions show the rate a little off: late by up to a rounding and a
    // block before the rate is taken again.
    const double ratio = c.hostRate / c.preparedRate;
    const auto early =
        (juce::int64) (ratio > 1.0 ? 64.0 * ratio + 2.0 * 128.0 * (ratio - 1.0) : 0.0);
    const auto late = (juce::int64) (c.ticksPerQuarter > 0 ? 64.0 * ratio + 128.0 : 0.0);
    host.run (4 * bar - early - 1, 128);

    std::vector<juce::int64> onsets;
    for (const auto& e : noteOns (host.output))
        onsets.push_back (e.sample);
    ASSERT_EQ (onsets.size(), 4u) << ::testing::PrintToString (onsets);
    for (size_t b = 0; b < onsets.size(); ++b)
    {
        EXPECT_LE (onsets[b], (juce::int64)b * bar + late) << "bar " << b;
        EXPECT_GE (onsets[b], (juce::int64)b * bar - early) << "bar " << b;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Rates, HostClockAtAnotherRate,
    ::testing::Values (ClockRateCase{44100.0, 48000.0, 0}, ClockRateCase{48000.0, 44100.0, 0},
                       ClockRateCase{48000.0, 96000.0, 0}, ClockRateCase{96000.0, 48000.0, 0},
                       ClockRateCase{44100.0, 96000.0, 0}, ClockRateCase{96000.0, 44100.0, 0},
                       ClockRateCase{44100.0, 48000.0, 1920}, ClockRateCase{96000.0, 44100.0, 1920},
                       ClockRateCase{48000.0, 48000.0, 0}, ClockRateCase{44100.0, 44100.0, 1920}));
} // namespace
