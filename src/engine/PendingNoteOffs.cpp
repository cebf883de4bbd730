#include "engine/PendingNoteOffs.h"

bool PendingNoteOffs::add (int noteNumber, int samplesLeft, int channel)
{
    if (count >= capacity)
        return false;

    records[(size_t) count++] = {(juce::uint8) noteNumber, samplesLeft, channel};
    return true;
}

void PendingNoteOffs::advance (juce::MidiBuffer& out, int samplePosition)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        auto r = records[(size_t) i];
        if (r.samplesLeft == 0)
        {
            out.addEvent (noteOffFor (r), samplePosition);
            continue;
        }
        --r.samplesLeft;
        records[(size_t) kept++] = r;
    }
    count = kept;
}

void PendingNoteOffs::endNote (int noteNumber, juce::MidiBuffer& out, int samplePosition)
{
    for (int i = 0; i < count; ++i)
    {
        if (records[(size_t) i].note == noteNumber)
        {
            out.addEvent (noteOffFor (records[(size_t) i]), samplePosition);
            removeAt (i);
            return;
        }
    }
}

void PendingNoteOffs::flush (juce::MidiBuffer& out, int samplePosition)
{
    for (int i = 0; i < count; ++i)
        out.addEvent (noteOffFor (records[(size_t) i]), samplePosition);
    count = 0;
}

void PendingNoteOffs::removeAt (int index)
{
    for (int i = index; i < count - 1; ++i)
        records[(size_t) i] = records[(size_t) i + 1];
    --count;
}
