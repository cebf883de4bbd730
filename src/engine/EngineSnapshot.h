#pragma once

#include "model/ParameterSchema.h"

#include <array>
#include <atomic>
#include <cstddef>

/** The engine's run-time state as the editor sees it. The audio thread publishes it once per
    block; the message thread reads it at any time. Every field is a separate atomic: a reader
    may see one block's value in one field and the next block's in another, which only delays
    a repaint, but never a torn or racy value. */
struct EngineSnapshot
{
    template <typename T>
    using PerGrid = std::array<std::atomic<T>, Larkspur::numGrids>;
    using PerStep =
        std::array<std::array<std::atomic<int>, Larkspur::numSteps>, Larkspur::numGrids>;

    PerGrid<int> currentStep{};
    PerGrid<bool> noteSounding{};
    PerGrid<int> stepSamples{};
    PerGrid<int> noteSamples{};
    PerGrid<int> cycleSamples{};
    PerGrid<int> delayedPosition{};
    PerGrid<int> sortedNote{}; // the note each grid plays in "Sorted" mode, or -1
    PerGrid<int> slotNote{};   // the note each grid plays in "FirstIn" mode, or -1
    // How many of each grid's steps start before the next resync (0 before the first block);
    // the steps after them never play.
    PerGrid<int> reachableSteps{};
    PerStep stepLength{};
    PerStep noteLength{};
    std::atomic<bool> hostPlaying{false}; // the grids run: the host's transport, or a free run
    std::atomic<int> barCount{0};
    std::atomic<int> playingScene{0}; // the scene that plays (0 = A)
    std::atomic<int> queuedScene{-1}; // the scene a request waits to switch to, or -1
    std::atomic<double> tempo{120.0}; // the last tempo the host gave (120 before any)
    // Channels (bit 0: channel 1) on which keys are held that the engine ignores, because a
    // grid sends on that channel.
    std::atomic<unsigned> ignoredInputChannels{0};
    // The held keys that only Latch holds, no finger: bit n % keysPerWord of word
    // n / keysPerWord for note n.
    static constexpr unsigned keysPerWord = 32; // the bits of one word of the bitmap
    static constexpr int numNotes = 128;
    std::array<std::atomic<unsigned>, numNotes / keysPerWord> latchedKeys{};

    bool isLatched (int note) const
    {
        if (note < 0 || note >= numNotes)
            return false;
        const unsigned word = get (latchedKeys[(std::size_t)note / keysPerWord]);
        return ((word >> ((unsigned)note % keysPerWord)) & 1u) != 0;
    }

    static int get (const std::atomic<int>& value)
    {
        return value.load (std::memory_order_relaxed);
    }
    static unsigned get (const std::atomic<unsigned>& value)
    {
        return value.load (std::memory_order_relaxed);
    }
    static bool get (const std::atomic<bool>& value)
    {
        return value.load (std::memory_order_relaxed);
    }
};
