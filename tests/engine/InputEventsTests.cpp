#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

// A block can bring more events than the input pool holds. What is lost then must never be a
// release: a lost press costs one note, a lost release a note (or pedal) that never ends.

namespace
{
constexpr int capacity = InputEvents::capacity;

struct FloodCase
{
    int total;           // events in the block, the release among them
    int releaseAt;       // the release's index among them
    juce::uint8 kind[3]; // the release
};

void PrintTo (const FloodCase& c, std::ostream* os)
{
    *os << c.total << " events, release " << juce::String::toHexString (c.kind, 3) << " at "
        << c.releaseAt;
}

std::vector<FloodCase> floodCases()
{
    const std::vector<std::array<juce::uint8, 3>> releases = {{0x80, 60, 0},  {0x90, 60, 0},
                                                              {0xB0, 64, 0},  {0xB0, 64, 63},
                                                              {0xB0, 120, 0}, {0xB0, 123, 0}};
    std::vector<FloodCase> cases;
    size_t kind = 0;
    for (int total : {capacity - 1, capacity, capacity + 1, 2 * capacity})
        for (int at : {0, total / 3, capacity - 1, capacity, total - 1})
        {
            if (at >= total)
                continue;
            const auto& r = releases[kind++ % releases.size()];
            cases.push_back ({total, at, {r[0], r[1], r[2]}});
        }
    return cases;
}

/** Presses (of other keys) and controllers, with the release at its index, at sample
    index / 64 of the block. */
juce::MidiBuffer floodWith (const FloodCase& c)
{
    juce::MidiBuffer block;
    block.ensureSize ((size_t)c.total * 16);
    for (int i = 0; i < c.total; ++i)
    {
        const int sample = i / 64;
        if (i == c.releaseAt)
            appendInOrder (block, c.kind, sample);
        else if (i % 2 == 0)
            appendInOrder (block, juce::MidiMessage::noteOn (2, 30 + i % 20, (juce::uint8)90),
                           sample);
        else
            appendInOrder (block, juce::MidiMessage::controllerEvent (1, 1, i % 128), sample);
    }
    return block;
}

class InputFlood : public ::testing::TestWithParam<FloodCase>
{
};

TEST_P (InputFlood, KeepsTheReleaseAndTheFirstOtherEventsInTheirOrder)
{
    const auto& c = GetParam();
    InputEvents pool;
    pool.take (floodWith (c));

    ASSERT_EQ (pool.size(), juce::jmin (c.total, capacity));
    int found = -1;
    for (int i = 0; i < pool.size(); ++i)
        if (std::equal (c.kind, c.kind + 3, pool[i].data.begin()))
            found = i;
    ASSERT_NE (found, -1) << "the release was dropped";
    // Before it, every event that came before it (the first ones are kept), or as many as fit.
    EXPECT_EQ (found, juce::jmin (c.releaseAt, capacity - 1));
    EXPECT_EQ (pool[found].sample, c.releaseAt / 64);
    for (int i = 1; i < pool.size(); ++i)
        ASSERT_LE (pool[i - 1].sample, pool[i].sample) << "out of order at " << i;
}

INSTANTIATE_TEST_SUITE_P (AroundTheCapacity, InputFlood, ::testing::ValuesIn (floodCases()));

TEST (InputFlood, MoreReleasesThanThePoolHoldsFillItWithReleases)
{
    juce::MidiBuffer block;
    block.ensureSize ((size_t)3 * capacity * 16);
    for (int i = 0; i < 3 * capacity; ++i)
        appendInOrder (block,
                       i % 3 == 0 ? juce::MidiMessage::noteOn (1, i % 128, (juce::uint8)90)
                                  : juce::MidiMessage::noteOff (1, i % 128),
                       0);
    InputEvents pool;
    pool.take (block);
    ASSERT_EQ (pool.size(), capacity);
    for (int i = 0; i < pool.size(); ++i)
        ASSERT_TRUE (InputEvents::isRelease (pool[i].data.data())) << i;
}

// The key's release comes as event number `releaseAt` of a flood of controllers while the
// transport rolls: the grid stops playing the key.
class ReleaseInAFlood : public ::testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P (ReleaseInAFlood, EndsTheKey)
{
    const auto [total, releaseAt] = GetParam();
    EngineHarness host;
    for (int s = 0; s < 16; ++s)
        host.setParam ("block0" + juce::String (s), 1);
    host.addInput (0, juce::MidiMessage::noteOn (1, 60, (juce::uint8)100));
    host.run (256, 256);
    host.play();
    host.run (4096, 256);
    ASSERT_EQ (host.getSnapshot().sortedNote[0].load(), 60);

    juce::MidiBuffer flood;
    for (int i = 0; i < total; ++i)
        appendInOrder (flood,
                       i == releaseAt ? juce::MidiMessage::noteOff (1, 60)
                                      : juce::MidiMessage::controllerEvent (1, 7, i % 128),
                       i / 128);
    host.playHead.ppq = host.ppqAt (host.position); // the block as the host plays it
    host.playHead.timeInSamples = host.position;
    host.engine.process (host.playHead.getPosition(), 256, flood);
    host.position += 256;
    EXPECT_EQ (host.getSnapshot().sortedNote[0].load(), -1);

    host.output.clear();
    host.run (44100, 256);
    EXPECT_TRUE (noteOns (host.output).empty()) << "the grid plays on";
}

INSTANTIATE_TEST_SUITE_P (AroundTheCapacity, ReleaseInAFlood,
                          ::testing::Values (std::pair{capacity - 1, capacity - 2},
                                             std::pair{capacity, capacity - 1},
                                             std::pair{capacity + 1, capacity},
                                             std::pair{20001, 20000}, std::pair{2 * capacity, 0},
                                             std::pair{2 * capacity, capacity},
                                             std::pair{2 * capacity, 2 * capacity - 1}));
} // namespace
