#pragma once

#include "model/ParameterSchema.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The keys held on the plug-in's MIDI input, in two views: sorted by note number (for
    "Sorted" mode) and one slot per grid in order of arrival (for "FirstIn" mode).

    Fixed capacity, no allocation: safe to use on the audio thread. */
class HeldKeys
{
public:
    static constexpr int capacity = 128;
    static constexpr int numSlots = Larkspur::numGrids; // one per grid

    /** A key as it arrived: status byte (with its channel), note and velocity. */
    struct Key
    {
        juce::uint8 status = 0;
        juce::uint8 note = 0;
        juce::uint8 velocity = 0;

        bool isNoteMessage() const { return (status & 0xE0) == 0x80; }
        bool isOccupied() const { return isNoteMessage() && velocity != 0; }
    };

    /** Adds a pressed key (stable by note number) and gives it the first empty slot.
        Keys beyond the capacity are ignored. */
    void press (const juce::MidiMessage& noteOn);

    /** Forgets the first held entry of this note and empties the slot holding it.
        A release of a key that is not held is ignored. */
    void release (int noteNumber);

    void clear();

    int size() const { return count; }
    const Key& sortedKey (int index) const { return sorted[(size_t)index]; }
    const Key& slot (int index) const { return slots[(size_t)index]; }

    /** Moves on with every press, release and clear: a reader that saw this value has seen the
        keys as they are, as long as it still holds. */
    juce::uint32 version() const { return changes; }

    /** Note number that a grid plays in "Sorted" mode, or -1. */
    int sortedNoteFor (int grid) const { return grid < count ? sorted[(size_t)grid].note : -1; }
    /** Note number that a grid plays in "FirstIn" mode, or -1. */
    int slotNoteFor (int grid) const
    {
        return slots[(size_t)grid].isOccupied() ? slots[(size_t)grid].note : -1;
    }

private:
    std::array<Key, capacity> sorted{};
    std::array<Key, numSlots> slots{};
    int count = 0;
    juce::uint32 changes = 0;
};
