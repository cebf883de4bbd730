#pragma once

#include "engine/HeldKeys.h"

#include <array>

/** Feeds the held keys from the keyboard, with latch or without.

    Without latch the held keys are the keys down. With latch a released key stays in the set
    the grids play; a key pressed while no key is down starts a new set, which replaces the
    latched one, and a key pressed while others are down joins the set (taking back its own
    latched entry, if it has one, rather than playing twice). So the set always knows which of
    its keys a finger still holds, and switching latch off lets go of the others.

    Fixed size, no allocation: safe on the audio thread. */
class KeyLatch
{
public:
    explicit KeyLatch (HeldKeys& keysThePlayersHold);

    void press (const juce::MidiMessage& noteOn, bool latched);
    void release (int noteNumber, bool latched);

    /** Latch was switched off: the keys no finger holds are released. */
    void releaseLatched();

    /** The transport stopped. Without latch every key is forgotten (a host may drop releases
        around a stop); with latch the set stays, but no key counts as down any more, so the
        next key starts a new set. */
    void stop (bool latched);

    bool anyKeyDown() const { return keysDown > 0; }
    /** Whether the set holds the note only because of the latch: no finger holds it. */
    bool isLatchedOnly (int noteNumber) const
    {
        return latchedOnly[(size_t)(noteNumber & 0x7F)] > 0;
    }
    /** Counts the calls that may change what isLatchedOnly answers, so that a reader can tell
        when to look again. */
    juce::uint32 version() const { return changes; }

private:
    HeldKeys& keys;
    std::array<juce::uint8, 128> down{};        // presses not yet released, by note
    std::array<juce::uint8, 128> latchedOnly{}; // entries of the set no finger holds, by note
    int keysDown = 0;
    juce::uint32 changes = 0;
};
