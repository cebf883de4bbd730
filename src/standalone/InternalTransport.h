#pragma once

#include "core/OwnTransport.h"

#include <atomic>
#include <cstdint>

/** A transport of the plug-in's own, for the standalone app, where no host provides one.
    The user interface sets the tempo and asks it to start or stop; the audio thread owns the
    position: it applies what was asked at the start of a block and advances after it, so that a
    start asked for in the middle of a block cannot be advanced past the first bar's downbeat. */
class InternalTransport final : public OwnTransport
{
public:
    /** The position the audio thread has reached; the transport bar reads it too. */
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempo.load());
        info.setIsPlaying (playing.load());
        info.setTimeInSamples (samplePosition.load());
        info.setPpqPosition (ppqPosition.load());
        info.setTimeSignature (TimeSignature{4, 4});
        return info;
    }

    void setTempo (double bpm) { tempo = juce::jlimit (20.0, 400.0, bpm); }
    double getTempo() const { return tempo.load(); }

    /** Message thread. Starting always begins at the first bar. */
    void setPlaying (bool shouldPlay)
    {
        // The start is counted before it is asked for, so that a block that sees the request
        // also sees the start.
        if (shouldPlay && !requestedPlaying.load())
            startRequests.fetch_add (1);
        requestedPlaying = shouldPlay;
    }

    /** What was asked for last: the state the user interface shows. */
    bool isPlaying() const { return requestedPlaying.load(); }

    /** Audio thread, before each block reads the position. */
    void beginBlock() override
    {
        const bool shouldPlay = requestedPlaying.load();
        if (const auto starts = startRequests.load(); starts != startsApplied)
        {
            startsApplied = starts;
            samplePosition = 0;
            ppqPosition = 0.0;
        }
        playing = shouldPlay;
    }

    /** Audio thread, after each block. */
    void advance (int numSamples, double sampleRate) override
    {
        if (!playing.load() || sampleRate <= 0.0)
            return;
        samplePosition = samplePosition.load() + numSamples;
        ppqPosition = ppqPosition.load() + numSamples * tempo.load() / 60.0 / sampleRate;
    }

private:
    std::atomic<double> tempo{120.0};
    std::atomic<bool> requestedPlaying{false};
    std::atomic<std::uint32_t> startRequests{0};

    // Written by the audio thread alone; atomic so that the transport bar can read them.
    std::uint32_t startsApplied = 0;
    std::atomic<bool> playing{false};
    std::atomic<juce::int64> samplePosition{0};
    std::atomic<double> ppqPosition{0.0};
};
