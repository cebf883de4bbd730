/*
 * Moves a note's count from down to latchedOnly on a latched release and back on a new press,
 * leaving its entry in the shared HeldKeys untouched.
 */
#include "engine/KeyLatch.h"

KeyLatch::KeyLatch (HeldKeys& keysThePlayersHold)
    : keys (keysThePlayersHold)
{
}

void KeyLatch::press (const juce::MidiMessage& noteOn, bool latched)
{
    ++changes;
    const auto note = (size_t)(noteOn.getNoteNumber() & 0x7F);
    // Tested before this press is counted below, or keysDown would never be 0 here.
    if (latched && keysDown == 0)
    {
        keys.clear();
        latchedOnly.fill (0);
    }

    if (latched && latchedOnly[note] > 0)
        --latchedOnly[note]; // the key is in the set already: a finger holds it again
    else
        keys.press (noteOn);

    if (down[note] < 255)
    {
        ++down[note];
        ++keysDown;
    }
}

void KeyLatch::release (int noteNumber, bool latched)
{
    ++changes;
    const auto note = (size_t)(noteNumber & 0x7F);
    // After a latched stop, a late release finds 0 here and adds no second latched entry.
    const bool wasDown = down[note] > 0;
    if (wasDown)
    {
        --down[note];
        --keysDown;
    }

    if (!latched)
        keys.release (noteNumber);
    else if (wasDown && latchedOnly[note] < 255)
        ++latchedOnly[note];
}

void KeyLatch::releaseLatched()
{
    ++changes;
    // Each release drops one held entry, so a note latched twice takes two calls.
    for (size_t note = 0; note < latchedOnly.size(); ++note)
        for (; latchedOnly[note] > 0; --latchedOnly[note])
            keys.release ((int)note);
}

void KeyLatch::stop (bool latched)
{
    ++changes;
    if (latched)
    {
        // Needs down before it is cleared: 1 latched plus 2 down gives 3.
        for (size_t note = 0; note < down.size(); ++note)
            latchedOnly[note] = (juce::uint8)juce::jmin (255, latchedOnly[note] + down[note]);
    }
    else
    {
        keys.clear();
        latchedOnly.fill (0);
    }
    down.fill (0);
    keysDown = 0;
}
