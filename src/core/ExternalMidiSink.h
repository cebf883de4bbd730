#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Where the sequencer's MIDI goes besides the host: an output of the operating system, chosen
    by the user. The core knows only this much of it, so that it builds without the device
    code. */
class ExternalMidiSink
{
public:
    virtual ~ExternalMidiSink() = default;

    /** Audio thread: queues a block's events, timed at sampleRate; must not allocate, nor
        wait for a device to open or close. */
    virtual void sendBlock (const juce::MidiBuffer& buffer, double sampleRate) = 0;
    /** Audio thread: the sequencer stops sending (its switch turned off), so the notes it sent
        and has not released must end on the device; must not allocate nor wait. */
    virtual void endSoundingNotes() = 0;
};
