#include "standalone/InternalTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The standalone app's transport: the user interface asks, the audio thread moves.
namespace
{
constexpr double sampleRate = 44100.0;
constexpr int transportBlockSize = 512;

struct Position
{
    bool playing;
    juce::int64 sample;
    double ppq;
};

Position blockStart (InternalTransport& transport)
{
    transport.beginBlock();
    const auto info = transport.getPosition();
    return {info->getIsPlaying(), *info->getTimeInSamples(), *info->getPpqPosition()};
}

// A start asked for while a block is being processed: that block's end must not move the first
// bar's downbeat away from the next block.
TEST (InternalTransport, AStartAskedForDuringABlockBeginsTheNextAtTheFirstBar)
{
    struct Case
    {
        const char* what;
        bool playingBefore;
        bool stopFirst;
    };
    const Case cases[] = {
        {"start from stopped", false, false},
        {"stop and start again within one block", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InternalTransport transport;
        transport.setPlaying (c.playingBefore);
        for (int i = 0; i < 10; ++i)
        {
            blockStart (transport);
            transport.advance (transportBlockSize, sampleRate);
        }

        blockStart (transport);
        if (c.stopFirst)
            transport.setPlaying (false);
        transport.setPlaying (true); // while the block is being processed
        transport.advance (transportBlockSize, sampleRate);

        const auto next = blockStart (transport);
        EXPECT_TRUE (next.playing);
        EXPECT_EQ (next.sample, 0);
        EXPECT_EQ (next.ppq, 0.0);
    }
}

TEST (InternalTransport, AStopAskedForDuringABlockHoldsThePositionFromTheNext)
{
    InternalTransport transport;
    transport.setPlaying (true);
    blockStart (transport);
    transport.advance (transportBlockSize, sampleRate);
    blockStart (transport);
    transport.setPlaying (false);
    transport.advance (transportBlockSize, sampleRate);

    const auto stopped = blockStart (transport);
    EXPECT_FALSE (stopped.playing);
    EXPECT_EQ (stopped.sample, 2 * transportBlockSize);
    transport.advance (transportBlockSize, sampleRate);
    EXPECT_EQ (blockStart (transport).sample, 2 * transportBlockSize);
    EXPECT_FALSE (transport.isPlaying());
}

// The transport bar starts and stops while the audio thread runs: every block in which the
// transport has just started must begin at the first bar.
TEST (InternalTransport, EveryStartFromAnotherThreadBeginsAtTheFirstBar)
{
    InternalTransport transport;
    std::atomic<bool> done{false};
    std::atomic<int> startsSeen{0}, startsElsewhere{0};

    std::thread audio (
        [&]
        {
            bool wasPlaying = false;
            while (!done.load())
            {
                const auto start = blockStart (transport);
                if (start.playing && !wasPlaying)
                {
                    ++startsSeen;
                    if (start.sample != 0 || start.ppq != 0.0)
                        ++startsElsewhere;
                }
                wasPlaying = start.playing;
                transport.advance (transportBlockSize, sampleRate);
            }
        });

    for (int i = 0; i < 20000; ++i)
        transport.setPlaying (i % 2 == 0);
    transport.setPlaying (false);
    done = true;
    audio.join();

    EXPECT_EQ (startsElsewhere.load(), 0) << "of " << startsSeen.load() << " starts";
}
} // namespace
