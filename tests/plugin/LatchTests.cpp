/*
 * Plays keys into the processor through a simulated host and reads from its note output which keys
 * the grids hold. One step is switched on in each grid, so the note-ons of one bar spell out the
 * set being played. The table cases queue their key events first, run four bars and look only at
 * the last; the other tests change the latch switch or the transport part way through and compare
 * the bars on either side. Key times are absolute samples, so they must lie ahead of the point
 * already run to.
 */
#include "LiveHost.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Larkspur::globalParamId;
using Larkspur::stepParamId;

// A quarter note lasts half a second, or 24000 samples, so a sixteenth is 6000 and sixteen of them
// make 96000.
constexpr juce::int64 bar = 96000; // 16 sixteenths at 120 BPM and 48 kHz

/** One key going down (note > 0) or up (note < 0) at a sample. */
struct KeyEvent
{
    juce::int64 at;
    int note;
};

struct LatchCase
{
    const char* name;
    bool latch;
    bool firstIn;
    std::vector<KeyEvent> keys;       // all within the first two bars
    std::vector<int> playedInBarFour; // grid by grid
};

/** Every grid plays its key at its step 0, once a bar; the note-ons of bar four in grid order
    are the set being played. */
std::vector<int> playedInBarFour (const LatchCase& c, int blockSize)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    for (int g = 0; g < Larkspur::numGrids; ++g)
        host.set (stepParamId (StemIndex::block, g, 0), 1);
    host.set (globalParamId (StemIndex::latch), c.latch ? 1.0f : 0.0f);
    host.set (globalParamId (StemIndex::sortedOrFirstEmptySelect), c.firstIn ? 1.0f : 0.0f);
    // The sign picks the call, and a release passes the note negated back: {30000, -60} releases
    // key 60 at sample 30000.
    for (const auto& k : c.keys)
        k.note > 0 ? host.press (k.at, k.note) : host.release (k.at, -k.note);
    host.playHead.playing = true;
    host.runUntil (4 * bar, blockSize);

    std::vector<NoteEvent> ons;
    // Bar four begins at 3 * 96000 = 288000, after the last key event in the table at 160000, so
    // the set has settled by then.
    for (const auto& e : host.output)
        if (e.velocity > 0 && e.sample >= 3 * bar)
            ons.push_back (e);
    // Channel order stands for grid order here. The sort is stable, so notes sharing a channel
    // stay in the order they were played.
    std::stable_sort (ons.begin(), ons.end(),
                      [] (const auto& a, const auto& b) { return a.channel < b.channel; });
    std::vector<int> notes;
    for (const auto& e : ons)
        notes.push_back (e.note);
    return notes;
}

class Latch : public ::testing::TestWithParam<LatchCase>
{
};

TEST_P (Latch, PlaysTheSetTheKeysLeave)
{
    // Block size must not change the result: the keys at 100 and 200 share a block of 4096 samples
    // but fall into separate blocks at the other two sizes.
    for (const int blockSize : {1, 64, 4096})
        EXPECT_EQ (playedInBarFour (GetParam(), blockSize), GetParam().playedInBarFour)
            << "block size " << blockSize;
}

// Without first-in the set is expected in ascending order, so 64 then 60 gives {60, 64}; with it,
// in order of arrival. The mid-step case presses at 99000 and releases one sample later, inside
// bar two's first step (96000 to 102000), so its key can only be heard from a later bar on.
const LatchCase latchCases[] = {
    {"ReleasedKeysStayHeld",
     true,
     false,
     {{100, 64}, {200, 60}, {30000, -60}, {40000, -64}},
     {60, 64}},
    {"WithoutLatchReleasedKeysAreGone",
     false,
     false,
     {{100, 64}, {200, 60}, {30000, -60}, {40000, -64}},
     {}},
    {"AKeyAfterAllAreUpStartsANewSet",
     true,
     false,
     {{100, 64}, {200, 60}, {30000, -60}, {40000, -64}, {150000, 67}, {160000, -67}},
     {67}},
    {"AKeyWhileOthersAreDownJoinsTheSet",
     true,
     false,
     {{100, 60}, {30000, 64}, {40000, -60}, {50000, 67}, {60000, -64}, {70000, -67}},
     {60, 64, 67}},
    {"ALatchedKeyPressedAgainIsPlayedOnce",
     true,
     false,
     {{100, 60}, {200, 64}, {30000, -64}, {40000, 64}, {50000, -64}, {60000, -60}},
     {60, 64}},
    {"AReleaseMidStepKeepsTheKeyForTheNextStep",
     true,
     false,
     {{96000 + 3000, 72}, {96000 + 3001, -72}},
     {72}},
    {"FirstInKeepsTheLatchedKeysInOrderOfArrival",
     true,
     true,
     {{100, 67}, {200, 60}, {300, 64}, {30000, -60}, {30000, -64}, {30000, -67}},
     {67, 60, 64}},
    {"FirstInNewSetStartsAtTheFirstGrid",
     true,
     true,
     {{100, 67},
      {200, 60},
      {30000, -60},
      {30000, -67},
      {120000, 62},
      {120001, 65},
      {130000, -62},
      {130000, -65}},
     {62, 65}},
};

INSTANTIATE_TEST_SUITE_P (KeyOrders, Latch, ::testing::ValuesIn (latchCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (Latch, SwitchedOffItReleasesOnlyTheKeysNoLongerDown)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    for (int g = 0; g < Larkspur::numGrids; ++g)
        host.set (stepParamId (StemIndex::block, g, 0), 1);
    host.set (globalParamId (StemIndex::latch), 1);
    host.press (100, 60);
    host.press (200, 64);
    host.release (1000, 64); // 60 stays down
    host.playHead.playing = true;
    // Stops 1000 samples into bar two, after its step 0 has played both keys and before the latch
    // is switched off.
    host.runUntil (bar + 1000, 512);

    host.set (globalParamId (StemIndex::latch), 0);
    host.runUntil (3 * bar, 512);
    auto onsFrom = [&] (juce::int64 start, juce::int64 end)
    {
        std::vector<int> notes;
        for (const auto& e : host.output)
            if (e.velocity > 0 && e.sample >= start && e.sample < end)
                notes.push_back (e.note);
        return notes;
    };
    EXPECT_EQ (onsFrom (bar, 2 * bar), (std::vector<int>{60, 64}));
    EXPECT_EQ (onsFrom (2 * bar, 3 * bar), (std::vector<int>{60}));

    // Ten samples into bar four its step 0 is already past, so only bar five can show that the key
    // is gone.
    host.release (3 * bar + 10, 60); // now a release is a release again
    host.runUntil (5 * bar, 512);
    EXPECT_TRUE (onsFrom (4 * bar, 5 * bar).empty());
}

struct StopCase
{
    bool latch;
    std::vector<int> pressedWhileStopped; // after the last finger left its key
    std::vector<int> afterRestart;
};

// GoogleTest finds this overload by argument-dependent lookup and prints its text for a parameter
// instead of the raw bytes.
void PrintTo (const StopCase& c, std::ostream* os)
{
    *os << (c.latch ? "latched, " : "unlatched, ") << c.pressedWhileStopped.size()
        << " keys pressed while stopped";
}

class LatchAcrossAStop : public ::testing::TestWithParam<StopCase>
{
};

TEST_P (LatchAcrossAStop, LatchedKeysSurviveAStopButTheNotesEnd)
{
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    for (int g = 0; g < Larkspur::numGrids; ++g)
        host.set (stepParamId (StemIndex::block, g, 0), 1);
    host.set (globalParamId (StemIndex::latch), GetParam().latch ? 1.0f : 0.0f);
    host.press (100, 60);
    host.press (100, 64);
    host.release (1000, 60); // 64 is still down at the stop
    host.playHead.playing = true;
    host.runUntil (bar + 2000, 512);
    host.playHead.playing = false;
    host.runUntil (bar + 8192, 512);
    EXPECT_EQ (host.notesLeftOn(), 0) << "the stop ends every note";
    host.release (bar + 9000, 64); // the finger leaves the key while stopped
    for (int note : GetParam().pressedWhileStopped)
        host.press (bar + 9500, note); // no key is down: a new set
    // Runs on while stopped, so the release and the new presses are processed before the transport
    // starts again.
    host.runUntil (bar + 12288, 512);

    host.playHead.playing = true;
    // The sample clock is not reset with it, so the notes after the restart are picked out by the
    // value of now at this point.
    host.rolled = 0;
    const auto restart = host.now;
    host.runUntil (restart + bar, 512);
    std::vector<int> notes;
    for (const auto& e : host.from (restart))
        if (e.velocity > 0)
            notes.push_back (e.note);
    EXPECT_EQ (notes, GetParam().afterRestart);
}

// With latch and no new key the old set returns; with latch and 67 pressed, 67 replaces 60 and 64.
// Without latch only a key still down at the restart plays.
INSTANTIATE_TEST_SUITE_P (Stops, LatchAcrossAStop,
                          ::testing::Values (StopCase{true, {}, {60, 64}}, StopCase{false, {}, {}},
                                             StopCase{true, {67}, {67}},
                                             StopCase{true, {67, 72}, {67, 72}},
                                             StopCase{false, {67}, {67}}));
} // namespace
