#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <functional>

// The engine reads a grid's settings again only after a change of its own (or of a global
// setting, or the tempo or rate), and computes the editor's reachable steps again only when
// what they come from changed. These tests check that nothing it skips is ever stale.

namespace
{
using Change = std::function<void (EngineHarness&)>;

struct ReachableCase
{
    const char* name;
    Change change;
    int expected; // grid 1's reachable steps after the change
};

void PrintTo (const ReachableCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReachableStepsFollow : public ::testing::TestWithParam<ReachableCase>
{
};

// Grid 1: 32 dotted 8ths, resync every bar: steps 0..5 start within the bar (a dotted 8th is
// 16,538 samples at 120 BPM and 44.1 kHz, the bar 88,200).
TEST_P (ReachableStepsFollow, EachInputOfThem)
{
    EngineHarness host;
    host.setParam ("Speed0", 9);
    host.setParam ("GridNum0", 32);
    host.setParam ("GlobalRestncBar", 1);
    host.play();
    host.run (256, 128);
    const auto& snap = host.getSnapshot();
    ASSERT_EQ (EngineSnapshot::get (snap.reachableSteps[0]), 6);
    ASSERT_EQ (EngineSnapshot::get (snap.reachableSteps[1]), 16);

    GetParam().change (host);
    host.run (256, 128);
    EXPECT_EQ (EngineSnapshot::get (snap.reachableSteps[0]), GetParam().expected);
    if (std::string (GetParam().name).find ("Global") == std::string::npos)
    {
        EXPECT_EQ (EngineSnapshot::get (snap.reachableSteps[1]), 16); // 16 16ths fill the bar
    }
}

INSTANTIATE_TEST_SUITE_P (
    Inputs, ReachableStepsFollow,
    ::testing::Values (
        ReachableCase{"GridNum", [] (EngineHarness& h) { h.setParam ("GridNum0", 4); }, 4},
        ReachableCase{"Speed", [] (EngineHarness& h) { h.setParam ("Speed0", 13); }, 16},
        // Shuffled, the even steps are half again as long: step 5 starts at 90,959, past the bar.
        ReachableCase{"StepStartsOfTheGridsShuffle",
                      [] (EngineHarness& h) { h.setParam ("gridshuffle0", 50); }, 5},
        ReachableCase{"StepStartsOfTheGlobalShuffle",
                      [] (EngineHarness& h) { h.setParam ("Shuffle", 50); }, 5},
        ReachableCase{"ResyncPeriod", [] (EngineHarness& h) { h.setParam ("GlobalRestncBar", 2); },
                      11},
        // Steps and bar scale together with the tempo and the rate: the count stays, computed
        // from the new lengths (a dotted 8th at 90 BPM is 22,051 samples, the bar 117,600).
        ReachableCase{"Tempo", [] (EngineHarness& h) { h.playHead.bpm = 90.0; }, 6},
        ReachableCase{"TempoBackAfterNone",
                      [] (EngineHarness& h)
                      {
                          h.playHead.bpm = 0.0;
                          h.run (256, 128);
                          h.setParam ("GridNum0", 3);
                          h.playHead.bpm = 120.0;
                      },
                      3},
        ReachableCase{"Rate", [] (EngineHarness& h) { h.prepare (96000.0); }, 6},
        ReachableCase{"RateWithAnotherResync",
                      [] (EngineHarness& h)
                      {
                          h.setParam ("GlobalRestncBar", 2);
                          h.prepare (48000.0);
                      },
                      11}),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// What the steps' lengths are computed from, as a host's automation may move it every block.
struct AutomatedCase
{
    const char* name;
    const char* id;
    float (*valueAt) (int block);
    int blockSize;
};

void PrintTo (const AutomatedCase& c, std::ostream* os)
{
    *os << c.name << " in blocks of " << c.blockSize;
}

class AutomatedEveryBlock : public ::testing::TestWithParam<AutomatedCase>
{
};

/** Five grids of 16ths (some steps chance steps, some delayed) over five held keys, one setting
    automated every block; with fullRebuild every grid's settings are read again at every
    change, as a global setting's change does. Returns the notes. */
std::vector<NoteEvent> playAutomated (const AutomatedCase& c, bool fullRebuild,
                                      std::array<int, 5>* lastCycle = nullptr)
{
    EngineHarness host;
    for (int g = 0; g < 5; ++g)
    {
        for (int s = 0; s < 16; ++s)
            host.set (StemIndex::block, (s % 5 == 3) ? 2.0f : 1.0f, g, s);
        host.set (StemIndex::gridDelay, 10.0f * (float)g - 20.0f, g);
        host.addInput (0, juce::MidiMessage::noteOn (1, 48 + 3 * g, (juce::uint8)100));
    }
    host.setParam ("GlobalRestncBar", 2);
    host.play();
    // Four and a half bars, whatever the block size.
    for (int b = 0; b < 384000 / c.blockSize; ++b)
    {
        host.setParam (c.id, c.valueAt (b));
        if (fullRebuild)
            host.engine.settingsChanged (-1);
        host.run (c.blockSize, c.blockSize);
    }
    if (lastCycle != nullptr)
        for (size_t g = 0; g < 5; ++g)
            (*lastCycle)[g] = EngineSnapshot::get (host.getSnapshot().cycleSamples[g]);
    return host.output;
}

TEST_P (AutomatedEveryBlock, PlaysAsWhenEveryGridIsReadAgain)
{
    std::array<int, 5> cycles{}, referenceCycles{};
    const auto notes = playAutomated (GetParam(), false, &cycles);
    const auto reference = playAutomated (GetParam(), true, &referenceCycles);
    ASSERT_GT (noteOns (reference).size(), 150u);
    EXPECT_EQ (notes, reference);
    EXPECT_EQ (cycles, referenceCycles);
}

INSTANTIATE_TEST_SUITE_P (
    Settings, AutomatedEveryBlock,
    ::testing::Values (
        AutomatedCase{"GridShuffle", "gridshuffle2",
                      [] (int b) { return (float)(b % 151) - 75.0f; }, 128},
        AutomatedCase{"GridShuffle", "gridshuffle2",
                      [] (int b) { return (float)(b % 151) - 75.0f; }, 37},
        AutomatedCase{"GlobalShuffle", "Shuffle", [] (int b) { return (float)(b % 61) - 30.0f; },
                      128},
        AutomatedCase{"GridNum", "GridNum1", [] (int b) { return (float)(2 + (b / 7) % 31); }, 128},
        AutomatedCase{"Speed", "Speed3", [] (int b) { return (float)(10 + (b / 11) % 8); }, 64},
        AutomatedCase{"Delay", "griddelay4", [] (int b) { return (float)((b * 7) % 199) - 99.0f; },
                      128},
        AutomatedCase{"Step", "block06", [] (int b) { return (float)((b / 3) % 3); }, 128}),
    [] (const auto& testInfo) {
        return std::string (testInfo.param.name) + "In" + std::to_string (testInfo.param.blockSize);
    });
} // namespace
