#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** Scheduled note-offs, in order of creation, in a fixed pool.

    The retrigger rule ends a pending note before the same note number starts again, so at
    most one record per note number exists and 128 records always suffice. */
class PendingNoteOffs
{
public:
    static constexpr int capacity = 128;

    struct Record
    {
        juce::uint8 note = 0;
        int samplesLeft = 0;
        int channel = 1; // 1..16
    };

    /** A note-off as sent: a note-on with velocity 0 on the record's channel. */
    static juce::MidiMessage noteOffFor (const Record& r)
    {
        return juce::MidiMessage::noteOn (r.channel, r.note, (juce::uint8) 0);
    }

    bool add (int noteNumber, int samplesLeft, int channel);

    /** Sends the records that are due at this sample and counts the others down. */
    void advance (juce::MidiBuffer& out, int samplePosition);

    /** Ends the first pending note with this note number now, if any. */
    void endNote (int noteNumber, juce::MidiBuffer& out, int samplePosition);

    /** Ends every pending note now, in order. */
    void flush (juce::MidiBuffer& out, int samplePosition);

    int size() const { return count; }
    bool isFull() const { return count >= capacity; }
    const Record& operator[] (int index) const { return records[(size_t) index]; }

private:
    void removeAt (int index);

    std::array<Record, capacity> records {};
    int count = 0;
};
