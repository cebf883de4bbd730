#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The part of a block's input MIDI the sequencer acts on, kept apart from the host's buffer,
    which the block's output replaces while the transport rolls.

    Only three-byte channel messages count (notes and controllers); SysEx and the rest never
    reach the grids. Taking them is one pass over the input into a fixed pool: no allocation,
    and linear however many events a host sends. A block with more such events than the pool
    holds (far beyond any MIDI source) keeps every release (a lost one would leave a note on)
    and, in the room left, the first of the other events. */
class InputEvents
{
public:
    static constexpr int capacity = 16384;

    struct Event
    {
        int sample = 0;
        std::array<juce::uint8, 3> data{};
    };

    /** Replaces the pool with the block's notes, controllers and program changes, in the
        buffer's order. */
    void take (const juce::MidiBuffer& input);

    int size() const { return count; }
    /** How many of them are releases (see isRelease): what may go through while playing. */
    int releases() const { return releaseCount; }
    const Event& operator[] (int index) const { return events[(size_t)index]; }

    /** A note-off (or a note-on of velocity 0), a sustain pedal going up, all sound off or all
        notes off: what ends something. */
    static bool isRelease (const juce::uint8* data);

private:
    void takeKeepingEveryRelease (const juce::MidiBuffer& input);
    void add (const juce::MidiMessageMetadata& metadata);

    std::array<Event, capacity> events{};
    int count = 0;
    int releaseCount = 0;
};
