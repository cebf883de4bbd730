#pragma once

#include "formats/lv2/dsp/Lv2Urids.h"

#include <lv2/atom/util.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <bitset>

/** The block's MIDI written into the host's output atom sequence, and the notes it left
    sounding.

    The host's buffer has room for so many events: when a block's MIDI needs more, every
    release (note-off, sustain up, all notes off) is written first and the other events fill
    the room left, in their order, so that what is dropped can never leave a note on. One pass
    to measure and one to write: linear in the events, no allocation. */
class Lv2MidiOutput
{
public:
    explicit Lv2MidiOutput (const Lv2Urids& hostUrids)
        : urids (hostUrids)
    {
    }

    /** The block starts: the port's sequence is emptied (null: no port, nothing is written). */
    void begin (LV2_Atom_Sequence* port);

    /** Appends a part's events, their times moved by offset frames. */
    void write (const juce::MidiBuffer& midi, int offset);

    /** Releases every note written since and not released yet, at frame. */
    void releaseSoundingNotes (int frame);

    /** What one event takes in the sequence: its header and its body padded to 8 bytes. */
    static uint32_t bytesOf (uint32_t bodySize)
    {
        return (uint32_t)sizeof (LV2_Atom_Event) + lv2_atom_pad_size (bodySize);
    }

    /** Whether the event ends something: a note-off (or a note-on of velocity 0), the sustain
        pedal going up, all sound or all notes off. */
    static bool isRelease (const juce::uint8* data, int size);

private:
    bool append (int frame, const juce::uint8* data, int size);
    void follow (const juce::uint8* data, int size);

    const Lv2Urids& urids;
    LV2_Atom_Sequence* sequence = nullptr;
    uint32_t capacity = 0; // bytes of the sequence's body (its header and events) there is room for
    std::bitset<16 * 128> sounding; // by channel * 128 + note
};
