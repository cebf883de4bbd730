#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <limits>

/** Scheduled note-offs, in order of creation, in a fixed pool.

    The retrigger rule ends a pending note before the same note number starts again, so at
    most one record per note number exists and 128 records always suffice. */
class PendingNoteOffs
{
public:
    static constexpr int capacity = 128;

    /** A note that ends when the engine's sample count reaches dueSample (the sample count at
        its start plus its length). */
    struct Record
    {
        juce::uint8 note = 0;
        juce::int64 dueSample = 0;
        int channel = 1; // 1..16
    };

    /** A note-off as sent: a note-on with velocity 0 on the record's channel. */
    static juce::MidiMessage noteOffFor (const Record& r)
    {
        return juce::MidiMessage::noteOn (r.channel, r.note, (juce::uint8)0);
    }

    bool add (int noteNumber, juce::int64 dueSample, int channel);

    /** Sends, in order, the records due at engine sample `now`, at this buffer position. */
    void advance (juce::MidiBuffer& out, int samplePosition, juce::int64 now);

    /** Ends the first pending note with this note number now, if any. */
    void endNote (int noteNumber, juce::MidiBuffer& out, int samplePosition);

    /** Ends every pending note now, in order. */
    void flush (juce::MidiBuffer& out, int samplePosition);

    /** The engine sample at which the next note ends (the largest int64 when none is pending). */
    juce::int64 nextDue() const { return earliestDue; }

    int size() const { return count; }
    bool isFull() const { return count >= capacity; }

private:
    void removeAt (int index);

    std::array<Record, capacity> records{};
    int count = 0;
    juce::int64 earliestDue = std::numeric_limits<juce::int64>::max();
};
