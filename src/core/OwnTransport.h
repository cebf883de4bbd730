#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A transport of the instance's own, where no host provides one (the standalone app). The
    processor reads it like a host's play head, lets it apply what was asked for before each
    block and advances it after. */
class OwnTransport : public juce::AudioPlayHead
{
public:
    /** Audio thread, before each block reads the position. */
    virtual void beginBlock() = 0;
    /** Audio thread, after each block. */
    virtual void advance (int numSamples, double sampleRate) = 0;
};
