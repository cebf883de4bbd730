/*
 * Compares the notes the grids play under a stopped host, set going by held keys, with those of a
 * second processor whose transport runs from sample 0. The tests queue key events and settings on
 * a LiveHost, run it up to a sample, then compare its recorded output exactly, shifted so that the
 * first key or the transport's start counts as 0. The remaining tests cover the switch from free
 * running to the host's position, the latch, and which keys pass through to the output. Key events
 * have to be queued before the run that covers their samples.
 */
#include "LiveHost.h"

#include <gtest/gtest.h>

namespace
{
using Larkspur::globalParamId;
using Larkspur::gridParamId;
using Larkspur::stepParamId;

/** Quarters on grid 0, a seven-step loop on grid 1, an early grid 2, resync every two bars:
    a pattern whose notes show where every bar and resync fell. */
void setUpPattern (LiveHost& host)
{
    for (int s = 0; s < 16; s += 4)
        host.set (stepParamId (StemIndex::block, 0, s), 1);
    // Seven does not divide the bar, so a missed resync shows. If these steps are as long as grid
    // 0's, two bars hold 32 of them: four loops and four steps over, and the resync cuts the fifth
    // loop short.
    host.set (gridParamId (StemIndex::gridNum, 1), 7);
    for (int s : {0, 3, 5})
        host.set (stepParamId (StemIndex::block, 1, s), 1);
    host.set (gridParamId (StemIndex::gridDelay, 2), -30);
    for (int s : {0, 2, 7, 10})
        host.set (stepParamId (StemIndex::block, 2, s), 1);
    host.set (globalParamId (StemIndex::globalRestncBar), 2);
}

/** The events before `end`. */
std::vector<NoteEvent> before (const std::vector<NoteEvent>& events, juce::int64 end)
{
    // An event exactly at `end` is left out, so the note-offs due at the last release are not part
    // of this comparison and need their own check.
    std::vector<NoteEvent> kept;
    for (const auto& e : events)
        if (e.sample < end)
            kept.push_back (e);
    return kept;
}

/** What the grids play with the keys held from the transport's start at this tempo. */
std::vector<NoteEvent> playedFromTheStart (double tempo, juce::int64 length)
{
    // Free running stays unset here and the blocks are always 512 samples, so a match also shows
    // that the notes do not depend on a case's block size.
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    setUpPattern (host);
    host.playHead.bpm = tempo;
    for (int note : {60, 64, 67})
        host.press (0, note);
    host.playHead.playing = true;
    host.runUntil (length, 512);
    return host.output;
}

enum class Host
{
    reportsStopped, // a stopped transport with its tempo
    reportsOnce,    // one report, then none: the tempo last known
    neverReports,   // no position ever: 120 BPM
    noPlayHead      // not even a play head
};

struct FreeCase
{
    const char* name;
    Host host;
    // They differ where the host's tempo cannot be known: a host set to 90 that never reports it
    // is compared with a reference at 120.
    double hostTempo, playedTempo;
    juce::int64 firstKey;
    int blockSize;
};

class FreeRun : public ::testing::TestWithParam<FreeCase>
{
};

TEST_P (FreeRun, TheFirstKeyStartsTheGridsAsATransportStartWouldAndTheLastReleaseStopsThem)
{
    const auto c = GetParam();
    const juce::int64 length = 4 * 4 * 48000 * 60 / 120; // four bars at 120 BPM
    // 4 * 4 * 48000 * 60 / 120 is 384000 samples, so the keys are held for 383223, ending shortly
    // before a round length rather than on it.
    const juce::int64 lastRelease = c.firstKey + length - 777;

    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    setUpPattern (host);
    host.set (globalParamId (StemIndex::freeRun), 1);
    host.playHead.bpm = c.hostTempo;
    host.playHead.reportsPosition = c.host != Host::neverReports;
    if (c.host == Host::noPlayHead)
        processor.setPlayHead (nullptr);
    for (int note : {60, 64, 67})
        host.press (c.firstKey, note);
    // 60 and 67 stay down, so this is not the last release. At 100 BPM a sixteenth lasts 7200
    // samples, so both the release at 3000 and the new press at 4000 fall within the first one; a
    // restart on the new press would shift the notes away from the reference.
    host.release (c.firstKey + 3000, 64); // between two steps: the grids never miss it
    host.press (c.firstKey + 4000, 64);
    for (int note : {60, 64, 67})
        host.release (lastRelease, note);
    if (c.host == Host::reportsOnce)
    {
        // One block has to run while the position is still reported, or there would be no last
        // known tempo. The change to 200 afterwards would expose a processor that still read it.
        host.block (64);
        host.playHead.reportsPosition = false;
        host.playHead.bpm = 200.0; // never seen
    }
    host.runUntil (lastRelease + 100000, c.blockSize);

    // Counted from the first key, the grids play as from a transport's start.
    const auto reference = playedFromTheStart (c.playedTempo, length);
    // The reference never releases its keys, so its events from the last release on have no
    // counterpart and are cut.
    const auto expected = before (reference, lastRelease - c.firstKey);
    const auto played = host.from (c.firstKey);
    // Two empty lists would compare equal, so a silent reference must fail here.
    ASSERT_FALSE (expected.empty());
    EXPECT_EQ (before (played, lastRelease - c.firstKey), expected);

    // Nothing before the first key, nothing left on at the last release, nothing after it.
    EXPECT_EQ (played.size(), host.output.size()) << "the grids ran before the first key";
    // From the last release on, only note-offs may follow, all on that very sample and not at the
    // next block.
    for (const auto& e : played)
        if (e.sample >= lastRelease - c.firstKey)
        {
            EXPECT_EQ (e.velocity, 0) << e;
            EXPECT_EQ (e.sample, lastRelease - c.firstKey) << e;
        }
    EXPECT_EQ (host.notesLeftOn(), 0);
    // Keys that pass through come out on channel 1, as the tests with free running off show, so a
    // channel below 10 means an echo.
    for (const auto& e : host.output)
        EXPECT_GE (e.channel, 10) << "a key was echoed: " << e;
}

// The first key's place in its block is what varies: 1000 is inside the first block of 4096, and
// 40 samples into the sixteenth block of 64; 4096 is exactly the start of the ninth block of 512.
const FreeCase freeCases[] = {
    {"MidBlock4096", Host::reportsStopped, 100.0, 100.0, 1000, 4096},
    {"MidBlock64", Host::reportsStopped, 100.0, 100.0, 1000, 64},
    {"BlocksOf1", Host::reportsStopped, 100.0, 100.0, 1000, 1},
    {"OnABlockStart", Host::reportsStopped, 140.0, 140.0, 4096, 512},
    {"TheTempoLastKnown", Host::reportsOnce, 90.0, 90.0, 70000, 512},
    {"AHostThatNeverReports", Host::neverReports, 90.0, 120.0, 333, 256},
    {"NoPlayHead", Host::noPlayHead, 90.0, 120.0, 333, 256},
};

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Starts, FreeRun, ::testing::ValuesIn (freeCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The transport never starts and free running is not switched on, so the exact comparison allows
// the key's own two events and no grid note.
TEST (FreeRun, OffAStoppedHostKeepsTheGridsAtTheirStartAndPassesTheKeys)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    setUpPattern (host);
    host.press (1000, 60);
    host.release (90000, 60);
    host.runUntil (100000, 512);
    EXPECT_EQ (host.output, (std::vector<NoteEvent>{{1000, 1, 60, 100}, {90000, 1, 60, 0}}));
}

struct TakeOverCase
{
    const char* name;
    int blockSize;
    bool latch;
};

class HostStartWhileFreeRunning : public ::testing::TestWithParam<TakeOverCase>
{
};

TEST_P (HostStartWhileFreeRunning, TheHostsPositionTakesOverAtOnce)
{
    const auto c = GetParam();
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    setUpPattern (host);
    host.set (globalParamId (StemIndex::freeRun), 1);
    host.set (globalParamId (StemIndex::latch), c.latch ? 1.0f : 0.0f);
    for (int note : {60, 64, 67})
        host.press (1000, note);
    // With every key up since 2000, only the latch carries the grids to the transport's start, and
    // they must still play what the reference plays with its keys held.
    if (c.latch)
        for (int note : {60, 64, 67})
            host.release (2000, note);
    // 131072 is 32 blocks of 4096 or 2048 of 64, so the transport's start falls on the first
    // sample of a block. A new block size in the cases must divide it too.
    const juce::int64 start = 131072; // a block start for every size used
    host.runUntil (start, c.blockSize);
    ASSERT_FALSE (host.output.empty()) << "no free run";

    host.playHead.playing = true;
    host.runUntil (start + 200000, c.blockSize);

    // At the start every free-running note ends; then the host's transport plays as if the
    // grids had waited for it.
    auto fromStart = host.from (start);
    std::vector<NoteEvent> ends;
    // Only note-offs at the front are taken. A note-on of the transport placed ahead of them ends
    // the loop and leaves a stray note-off in the comparison below, so the order within sample 0
    // is checked as well.
    while (!fromStart.empty() && fromStart.front().sample == 0 && fromStart.front().velocity == 0)
    {
        ends.push_back (fromStart.front());
        fromStart.erase (fromStart.begin());
    }
    EXPECT_FALSE (ends.empty()) << "a free-running note was sounding at the start";
    EXPECT_EQ (fromStart, before (playedFromTheStart (120.0, 200000), 200000));

    int open = 0;
    // Note-ons at the start itself belong to the transport and are not counted; the note-offs
    // there close the free run, bringing the sum to zero.
    for (const auto& e : host.output)
        if (e.sample < start || (e.sample == start && e.velocity == 0))
            open += e.velocity > 0 ? 1 : -1;
    EXPECT_EQ (open, 0) << "a free-running note was left on";
}

INSTANTIATE_TEST_SUITE_P (Starts, HostStartWhileFreeRunning,
                          ::testing::Values (TakeOverCase{"Blocks64", 64, false},
                                             TakeOverCase{"Blocks4096Latched", 4096, true},
                                             TakeOverCase{"Blocks1", 1, false}),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (FreeRun, WithLatchTheGridsPlayOnUntilLatchIsSwitchedOff)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    setUpPattern (host);
    host.set (globalParamId (StemIndex::freeRun), 1);
    host.set (globalParamId (StemIndex::latch), 1);
    host.press (500, 60);
    host.release (600, 60);
    host.runUntil (300000, 512);
    // More than ten notes after the only key went up at 600 show that the latch holds; without
    // them the equal count below would prove nothing.
    const auto onsWhileLatched = noteOns (host.output).size();
    EXPECT_GT (onsWhileLatched, 10u);

    host.set (globalParamId (StemIndex::latch), 0);
    const auto off = host.now;
    host.runUntil (off + 200000, 512);
    EXPECT_EQ (noteOns (host.output).size(), onsWhileLatched);
    EXPECT_EQ (host.notesLeftOn(), 0);
    for (const auto& e : host.from (off))
        EXPECT_EQ (e.sample, 0) << "only the ends of the notes, at once: " << e;
}

// The route of a release follows its own press, not the current setting: 50 went down before the
// switch and its release passes, while 52 goes down after it and neither of its events comes out.
TEST (FreeRun, AReleaseOfAKeyThatWentThroughBeforeStillGoesThrough)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    host.press (100, 50); // free running off: it goes through
    host.runUntil (1024, 512);
    host.set (globalParamId (StemIndex::freeRun), 1);
    host.release (2000, 50);
    host.press (3000, 52);
    host.release (4000, 52);
    host.runUntil (8192, 512);
    EXPECT_EQ (host.output, (std::vector<NoteEvent>{{100, 1, 50, 100}, {2000, 1, 50, 0}}));
}
} // namespace
