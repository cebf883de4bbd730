/*
 * Turns blocks of MIDI into timed sends: sendBlockOfMessages stamps events with their due times
 * and queues them, and run() takes them out one at a time, in queue order, holding each until it
 * is due. Clear and end-notes requests reach run() as atomic flags it polls. Whatever goes to the
 * device passes through send(), whose per-channel note bits tell releaseSoundingNotes what still
 * needs a note-off.
 */
#include "port/QueuedMidiOutputPort.h"

#include <cstring>

QueuedMidiOutputPort::QueuedMidiOutputPort (SendNow sendNowToUse)
    : juce::Thread ("Larkspur MIDI out")
    , sendNow (std::move (sendNowToUse))
{
}

QueuedMidiOutputPort::~QueuedMidiOutputPort()
{
    stopBackgroundThread();
}

void QueuedMidiOutputPort::sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs,
                                                double sampleRate)
{
    if (sampleRate <= 0.0)
        return;

    for (const auto metadata : buffer)
    {
        if (metadata.numBytes > (int)Event::maxBytes)
            continue; // long SysEx is not forwarded to the external port

        Event e;
        // Due time, compared with systemClockMs() in run(): sample 441 at 44100 Hz falls 10 ms
        // after startMs.
        e.timeMs = startMs + 1000.0 * metadata.samplePosition / sampleRate;
        e.numBytes = (juce::uint8)metadata.numBytes;
        std::memcpy (e.bytes.data(), metadata.data, (size_t)metadata.numBytes);

        // The record becomes readable when scope is destroyed, which is after the copy below.
        const auto scope = fifo.write (1);
        if (scope.blockSize1 + scope.blockSize2 == 0)
            break; // queue full: drop rather than wait
        events[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = e;
    }
    notify();
}

void QueuedMidiOutputPort::endSoundingNotes()
{
    // No notify(): the thread looks at least every 2 ms, and waking it takes its lock.
    endNotesRequested = true;
}

void QueuedMidiOutputPort::stopBackgroundThread()
{
    stopThread (5000);
    if (isThreadRunning())
        return; // the thread still sends: the device is not ours to touch

    fifo.reset();
    releaseSoundingNotes();
}

void QueuedMidiOutputPort::run()
{
    bool havePending = false;
    Event pending;

    while (!threadShouldExit())
    {
        if (clearRequested.exchange (false))
        {
            // An event held in pending has already left the FIFO, so the reset alone would not
            // drop it.
            fifo.reset();
            havePending = false;
        }

        if (!havePending)
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
            {
                // Everything queued before the request has gone out: its notes end after them.
                if (endNotesRequested.exchange (false))
                    releaseSoundingNotes();
                wait (2);
                continue;
            }
            pending =
                events[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
            havePending = true;
        }

        const auto waitMs = pending.timeMs - MidiOutputDevices::systemClockMs();
        if (waitMs > 1.0)
        {
            // Waits in slices because a clear request does not wake the thread: with an event 35
            // ms ahead, the flags are looked at again after at most 10 ms.
            wait ((int)juce::jmin (waitMs, 10.0));
            continue;
        }

        send (juce::MidiMessage (pending.bytes.data(), pending.numBytes));
        havePending = false;
    }
}

void QueuedMidiOutputPort::send (const juce::MidiMessage& message)
{
    // JUCE counts a note-on with velocity 0 as a note-off, so it clears the bit.
    if (message.isNoteOn())
        soundingNotes[(size_t)message.getChannel() - 1].set ((size_t)message.getNoteNumber());
    else if (message.isNoteOff())
        soundingNotes[(size_t)message.getChannel() - 1].reset ((size_t)message.getNoteNumber());

    sendNow (message);
}

void QueuedMidiOutputPort::releaseSoundingNotes()
{
    // send() clears the bit of each note released here, so a second call sends nothing.
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (soundingNotes[(size_t)channel - 1].test ((size_t)note))
                send (juce::MidiMessage::noteOff (channel, note));
}
