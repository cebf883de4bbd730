/*
 * Keeps scheduled note-offs packed at the front of a fixed array and writes them out when due, on
 * a retrigger or all at once. A cached earliest due time lets advance() skip the scan while
 * nothing has expired. Removal preserves creation order.
 */
#include "engine/PendingNoteOffs.h"

#include <algorithm>

bool PendingNoteOffs::add (int noteNumber, juce::int64 dueSample, int channel)
{
    if (count >= capacity)
        return false;

    records[(size_t)count++] = {(juce::uint8)noteNumber, dueSample, channel};
    earliestDue = std::min (earliestDue, dueSample);
    return true;
}

void PendingNoteOffs::advance (juce::MidiBuffer& out, int samplePosition, juce::int64 now)
{
    if (now < earliestDue)
        return; // nothing due: the common case, checked in constant time

    int kept = 0;
    earliestDue = std::numeric_limits<juce::int64>::max();
    // Kept records slide down over sent ones: with due samples 5, 9, 7 and now at 7, only 9 stays,
    // moved to slot 0.
    for (int i = 0; i < count; ++i)
    {
        const auto r = records[(size_t)i];
        if (r.dueSample <= now)
        {
            out.addEvent (noteOffFor (r), samplePosition);
            continue;
        }
        earliestDue = std::min (earliestDue, r.dueSample);
        records[(size_t)kept++] = r;
    }
    count = kept;
}

void PendingNoteOffs::endNote (int noteNumber, juce::MidiBuffer& out, int samplePosition)
{
    for (int i = 0; i < count; ++i)
    {
        if (records[(size_t)i].note == noteNumber)
        {
            out.addEvent (noteOffFor (records[(size_t)i]), samplePosition);
            removeAt (i);
            return;
        }
    }
}

void PendingNoteOffs::flush (juce::MidiBuffer& out, int samplePosition)
{
    for (int i = 0; i < count; ++i)
        out.addEvent (noteOffFor (records[(size_t)i]), samplePosition);
    count = 0;
    earliestDue = std::numeric_limits<juce::int64>::max();
}

void PendingNoteOffs::removeAt (int index)
{
    // earliestDue is not raised here, so it may be too early; the next scan then sends nothing and
    // recomputes it.
    for (int i = index; i < count - 1; ++i)
        records[(size_t)i] = records[(size_t)i + 1];
    --count;
}
