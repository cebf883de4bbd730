/*
 * Filters a block's MIDI into a fixed array, overwriting the previous block's events.
 */
#include "engine/InputEvents.h"

void InputEvents::take (const juce::MidiBuffer& input)
{
    count = 0;
    for (const auto metadata : input)
    {
        if (metadata.numBytes != 3)
            continue;
        // Masking off the low four bits ignores the channel: 0x93 becomes 0x90, a note-on.
        const auto kind = metadata.data[0] & 0xF0;
        if (kind != 0x80 && kind != 0x90 && kind != 0xB0)
            continue;
        if (count == capacity)
            return;
        auto& event = events[(size_t)count++];
        event.sample = metadata.samplePosition;
        event.data = {metadata.data[0], metadata.data[1], metadata.data[2]};
    }
}
