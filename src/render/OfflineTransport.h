#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Only JUCE is needed here, so that programs which host the built plug-in instead of linking the
// engine can use the same transport.
/** A host transport for offline work: runs from sample 0 at a fixed tempo in 4/4. */
class OfflineTransport final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        return positionAt (sample, (double)sample * bpm / 60.0 / rate, bpm, rate, playing);
    }

    /** What a host reports at a transport sample: position, tempo, playing state, 4/4. */
    static PositionInfo positionAt (juce::int64 sample, double ppq, double bpm, double rate,
                                    bool playing)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setTimeInSamples (sample);
        info.setTimeInSeconds ((double)sample / rate);
        info.setPpqPosition (ppq);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{4, 4});
        return info;
    }

    double bpm = 120.0, rate = 44100.0;
    juce::int64 sample = 0;
    bool playing = false;
};
