#include "engine/HeldKeys.h"

void HeldKeys::press (const juce::MidiMessage& noteOn)
{
    const auto* raw = noteOn.getRawData();
    const Key key{raw[0], raw[1], raw[2]};
    ++changes;

    if (count < capacity)
    {
        // Insert after every entry with a lower or equal note: a stable sort by note number.
        int position = count;
        while (position > 0 && sorted[(size_t)position - 1].note > key.note)
        {
            sorted[(size_t)position] = sorted[(size_t)position - 1];
            --position;
        }
        sorted[(size_t)position] = key;
        ++count;
    }

    for (auto& s : slots)
    {
        if (!s.isOccupied())
        {
            s = key;
            break;
        }
    }
}

void HeldKeys::release (int noteNumber)
{
    int found = -1;
    for (int i = 0; i < count; ++i)
    {
        if (sorted[(size_t)i].note == noteNumber)
        {
            found = i;
            break;
        }
    }

    if (found < 0)
        return;

    ++changes;
    for (int i = found; i < count - 1; ++i)
        sorted[(size_t)i] = sorted[(size_t)i + 1];
    --count;

    // Only an occupied slot is released. An already empty slot that still names this note
    // must not hide a later slot holding a second press of the same key, or that grid would
    // keep playing a released key.
    for (auto& s : slots)
    {
        if (s.note == noteNumber && s.isOccupied())
        {
            s.velocity = 0;
            break;
        }
    }
}

void HeldKeys::clear()
{
    ++changes;
    count = 0;
    for (auto& s : slots)
        if (s.isNoteMessage())
            s.velocity = 0;
}
