#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>

/** The notes and sustain pedals that went through to the output while the transport was
    stopped, so that their releases go through too, whenever they come.

    While the transport rolls, input MIDI is consumed by the grids; without this, a key pressed
    before the start and released after it would leave the downstream instrument's note (or
    pedal) on for good. Fixed size, no allocation: safe on the audio thread. */
class PassThroughReleases
{
public:
    /** A three-byte channel message that went through to the output. */
    void passed (const juce::uint8* data);

    /** Whether this three-byte message ends something that went through; if so it is forgotten,
        and the message must go through as well. */
    bool takeRelease (const juce::uint8* data);

    /** A panic controller (all sound off, all notes off) ends every note on its channel. */
    static bool isPanic (const juce::uint8* data);

    void clear();

private:
    static constexpr int numChannels = 16;
    std::array<std::bitset<128>, numChannels> notes{};
    std::bitset<numChannels> pedals{};
};
