#include "LiveHost.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace
{
using Larkspur::globalParamId;
using Larkspur::gridParamId;
using Larkspur::stepParamId;

constexpr juce::int64 oneBar = 96000; // 16 sixteenths at 120 BPM and 48 kHz

/** Grid 0 plays quarters that sound until the next, grid 1 chance steps (whose draws a mute
    must not shift), grid 2 plain eighths. */
void setUpPattern (LiveHost& host)
{
    for (int s = 0; s < 16; s += 4)
        host.set (stepParamId (StemIndex::block, 0, s), 1);
    host.set (gridParamId (StemIndex::dur, 0), 7); // a quarter: each sounds until the next
    for (int s = 0; s < 16; ++s)
        host.set (stepParamId (StemIndex::block, 1, s), 2);
    for (int s = 0; s < 16; s += 2)
        host.set (stepParamId (StemIndex::block, 2, s), 1);
    host.press (0, 60);
    host.press (0, 64);
    host.press (0, 67);
    host.playHead.playing = true;
}

struct MuteCase
{
    const char* name;
    int grid;
    juce::int64 on, off; // wall-clock samples of the mute's switching
    int blockSize;
};

class MuteWindow : public ::testing::TestWithParam<MuteCase>
{
};

TEST_P (MuteWindow, SilencesOnlyTheNotesThatWouldStartWhileMuted)
{
    const auto c = GetParam();
    LarkspurAudioProcessor plainProcessor (isolatedOptions());
    LiveHost plain (plainProcessor);
    setUpPattern (plain);
    plain.runUntil (3 * oneBar, c.blockSize);

    LarkspurAudioProcessor mutedProcessor (isolatedOptions());
    LiveHost muted (mutedProcessor);
    setUpPattern (muted);
    const auto mute = gridParamId (StemIndex::mute, c.grid);
    muted.runUntil (c.on, c.blockSize);
    muted.set (mute, 1);
    muted.runUntil (c.off, c.blockSize);
    muted.set (mute, 0);
    muted.runUntil (3 * oneBar, c.blockSize);

    // The muted grid's notes that start while it is muted are missing, with their ends; a note
    // that sounds when the mute comes ends when it would have. Everything else, the muted
    // grid's timing after the mute included, is as without the mute.
    const int channel = 10 + c.grid;
    std::vector<NoteEvent> expected;
    std::map<int, bool> silenced;
    for (const auto& e : plain.output)
    {
        if (e.channel == channel)
        {
            if (e.velocity > 0)
                silenced[e.note] = e.sample >= c.on && e.sample < c.off;
            if (silenced[e.note])
                continue;
        }
        expected.push_back (e);
    }
    EXPECT_LT (expected.size(), plain.output.size()) << "the window silenced nothing";
    EXPECT_EQ (muted.output, expected);
}

const MuteCase muteCases[] = {
    // Grid 0's note from sample 0 sounds until 36000: the mute comes while it sounds.
    {"WhileANoteSounds", 0, 20480, 2 * oneBar, 512},
    {"WhileANoteSoundsBlocksOf1", 0, 20480, 2 * oneBar, 1},
    {"WhileANoteSoundsBlocksOf4096", 0, 20480, 2 * oneBar, 4096},
    {"AcrossABarLine", 2, oneBar - 64, oneBar + 30016, 64},
    {"ChanceGrid", 1, 10240, oneBar + 40960, 512},
    {"PlainGrid", 2, 8192, 16384, 4096},
};

INSTANTIATE_TEST_SUITE_P (Windows, MuteWindow, ::testing::ValuesIn (muteCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

struct SoloCase
{
    std::array<bool, 3> muted;
    int solo;
    std::array<bool, 3> sounding;
};

class SoloAndMute : public ::testing::TestWithParam<SoloCase>
{
};

TEST_P (SoloAndMute, SoloWinsOverMute)
{
    const auto c = GetParam();
    LarkspurAudioProcessor processor (isolatedOptions());
    LiveHost host (processor);
    setUpPattern (host);
    for (int g = 0; g < 3; ++g)
        host.set (gridParamId (StemIndex::mute, g), c.muted[(size_t)g] ? 1.0f : 0.0f);
    processor.soloGrid = c.solo;
    host.runUntil (oneBar, 512);

    std::array<bool, 3> sounding{};
    for (const auto& e : host.output)
        if (e.velocity > 0 && e.channel >= 10 && e.channel < 13)
            sounding[(size_t)e.channel - 10] = true;
    EXPECT_EQ (sounding, c.sounding);
}

INSTANTIATE_TEST_SUITE_P (
    Combinations, SoloAndMute,
    ::testing::Values (SoloCase{{true, false, false}, -1, {false, true, true}},
                       SoloCase{{true, false, false}, 0, {true, false, false}},
                       SoloCase{{false, true, false}, 0, {true, false, false}},
                       SoloCase{{true, true, true}, 2, {false, false, true}},
                       SoloCase{{false, false, true}, 2, {false, false, true}}));
} // namespace
