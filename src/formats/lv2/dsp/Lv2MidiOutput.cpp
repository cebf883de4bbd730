/*
 * Lays MIDI events end to end in the host's atom sequence and remembers, one bit per channel and
 * note, which notes it has left on. A block starts with begin(), which sets the room that write()
 * and append() measure against; write() then runs once for each part. Bytes reach the buffer
 * through append(), which passes what it wrote to follow(), so the note bits reflect written
 * events and not dropped ones. Nothing here sorts, so calls must come in time order.
 */
#include "formats/lv2/dsp/Lv2MidiOutput.h"

#include "engine/InputEvents.h"

#include <cstring>

void Lv2MidiOutput::begin (LV2_Atom_Sequence* port)
{
    sequence = port;
    capacity = 0;
    if (sequence == nullptr)
        return;
    // The host says in the atom's size how much room its buffer has; read as the LV2 forge
    // reads it (the room from the sequence's header on), the safer of the two readings hosts
    // differ on.
    const auto room = sequence->atom.size;
    if (room < sizeof (LV2_Atom_Sequence))
    {
        // Not even room for an empty sequence: nothing is written there.
        sequence = nullptr;
        return;
    }
    // Both capacity and atom.size count from the sequence's body, without the 8-byte atom header.
    // With room 4096, capacity is 4088 and the empty sequence uses 8, leaving 4080 bytes: 170
    // three-byte messages at 24 bytes each. The check above keeps capacity at 8 or more, so
    // capacity minus size cannot wrap below zero.
    capacity = room - (uint32_t)sizeof (LV2_Atom);
    sequence->atom.type = urids.atomSequence;
    sequence->atom.size = (uint32_t)sizeof (LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
}

bool Lv2MidiOutput::isRelease (const juce::uint8* data, int size)
{
    // The length is tested first because InputEvents::isRelease gets a bare pointer and cannot
    // tell how many bytes are there.
    return size == 3 && InputEvents::isRelease (data);
}

void Lv2MidiOutput::write (const juce::MidiBuffer& midi, int offset)
{
    if (sequence == nullptr)
        return;

    uint32_t all = 0, releases = 0;
    for (const auto event : midi)
    {
        const auto bytes = bytesOf ((uint32_t)event.numBytes);
        all += bytes;
        if (isRelease (event.data, event.numBytes))
            releases += bytes;
    }

    const auto used = sequence->atom.size;
    const auto left = capacity - used;
    if (all <= left)
    {
        for (const auto event : midi)
            append (event.samplePosition + offset, event.data, event.numBytes);
        return;
    }

    // Too many: the releases first, whatever room they leave for the rest.
    auto othersRoom = releases < left ? left - releases : 0u;
    // With 48 bytes left and note-on, note-on, note-off at 24 each, releases is 24 and othersRoom
    // 24: the first note-on goes in, the second is dropped and the note-off still fits. A large
    // event that is skipped does not stop a smaller one after it.
    for (const auto event : midi)
    {
        const auto bytes = bytesOf ((uint32_t)event.numBytes);
        if (isRelease (event.data, event.numBytes))
            append (event.samplePosition + offset, event.data, event.numBytes);
        else if (bytes <= othersRoom &&
                 append (event.samplePosition + offset, event.data, event.numBytes))
            othersRoom -= bytes;
    }
}

bool Lv2MidiOutput::append (int frame, const juce::uint8* data, int size)
{
    const auto bytes = bytesOf ((uint32_t)size);
    if (size <= 0 || capacity - sequence->atom.size < bytes)
        return false;

    auto* event = reinterpret_cast<LV2_Atom_Event*> (reinterpret_cast<char*> (&sequence->body) +
                                                     sequence->atom.size);
    event->time.frames = frame;
    event->body.type = urids.midiEvent;
    event->body.size = (uint32_t)size;
    std::memcpy (event + 1, data, (size_t)size);
    // Growing by the padded size keeps the next event's header on an 8-byte boundary.
    sequence->atom.size += bytes;
    follow (data, size);
    return true;
}

void Lv2MidiOutput::follow (const juce::uint8* data, int size)
{
    if (size != 3)
        return;
    const auto kind = data[0] & 0xF0;
    const auto channel = (size_t)(data[0] & 0x0F);
    // A repeated note-on sets the same bit again, so one release clears it however often the note
    // was struck.
    if (kind == 0x90 && data[2] != 0)
        sounding.set (channel * 128 + (data[1] & 0x7F));
    else if (kind == 0x80 || kind == 0x90)
        sounding.reset (channel * 128 + (data[1] & 0x7F));
    else if (kind == 0xB0 && (data[1] == 120 || data[1] == 123))
        for (size_t note = 0; note < 128; ++note)
            sounding.reset (channel * 128 + note);
}

void Lv2MidiOutput::releaseSoundingNotes (int frame)
{
    for (size_t i = 0; i < sounding.size(); ++i)
        if (sounding.test (i))
        {
            // Index 316 is channel 2, note 60, giving 0x82, 60, 0. A successful append() clears
            // the bit through follow(), so none is cleared here.
            const juce::uint8 off[3] = {(juce::uint8) (0x80 | (i / 128)), (juce::uint8) (i % 128),
                                        0};
            if (!append (frame, off, 3))
                return; // the rest in the next block
        }
}
