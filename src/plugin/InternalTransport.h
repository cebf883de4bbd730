#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** A transport of the plug-in's own, for the standalone app, where no host provides one.
    The user interface sets the tempo and starts or stops it; the audio thread advances it after
    every block. */
class InternalTransport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double bpm = tempo.load();
        const auto sample = samplePosition.load();
        info.setBpm (bpm);
        info.setIsPlaying (playing.load());
        info.setTimeInSamples (sample);
        info.setPpqPosition (ppqPosition.load());
        info.setTimeSignature (TimeSignature{4, 4});
        return info;
    }

    void setTempo (double bpm) { tempo = juce::jlimit (20.0, 400.0, bpm); }
    double getTempo() const { return tempo.load(); }

    /** Starting always begins at the first bar. */
    void setPlaying (bool shouldPlay)
    {
        if (shouldPlay && !playing.load())
        {
            samplePosition = 0;
            ppqPosition = 0.0;
        }
        playing = shouldPlay;
    }
    bool isPlaying() const { return playing.load(); }

    /** Audio thread, after each block. */
    void advance (int numSamples, double sampleRate)
    {
        if (!playing.load() || sampleRate <= 0.0)
            return;
        samplePosition += numSamples;
        ppqPosition = ppqPosition.load() + numSamples * tempo.load() / 60.0 / sampleRate;
    }

private:
    std::atomic<double> tempo{120.0};
    std::atomic<bool> playing{false};
    std::atomic<juce::int64> samplePosition{0};
    std::atomic<double> ppqPosition{0.0};
};
