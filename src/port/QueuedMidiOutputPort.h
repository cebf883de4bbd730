#pragma once

#include "port/MidiDevices.h"

#include <array>
#include <atomic>
#include <bitset>
#include <functional>

/** An output port behind a lock-free queue and a sending thread of its own.

    juce::MidiOutput::sendBlockOfMessages allocates a record per event and takes a lock,
    neither of which the audio thread may do. Here the audio thread only writes fixed-size
    records into a FIFO; the thread sends each one when its time has come.

    The port remembers which notes it sent and has not released, so that closing it (another
    port chosen, the instance gone) or the sequencer turning its output off never leaves a
    note sounding on the device: those notes get their note-offs. */
class QueuedMidiOutputPort final : public MidiOutputPort, private juce::Thread
{
public:
    using SendNow = std::function<void (const juce::MidiMessage&)>;

    /** sendNow delivers a message to the device at once; it is called on the port's thread,
        or on the thread that stops the port once its thread has ended. */
    explicit QueuedMidiOutputPort (SendNow sendNow);
    ~QueuedMidiOutputPort() override;

    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs,
                              double sampleRate) override;
    void clearAllPendingMessages() override { clearRequested = true; }
    void endSoundingNotes() override;
    void startBackgroundThread() override { startThread(); }
    /** Stops the thread, drops what is still queued and ends every note still sounding. */
    void stopBackgroundThread() override;
    bool isBackgroundThreadRunning() const override { return isThreadRunning(); }

private:
    struct Event
    {
        static constexpr size_t maxBytes = 16;
        double timeMs = 0.0;
        juce::uint8 numBytes = 0;
        std::array<juce::uint8, maxBytes> bytes{};
    };

    void run() override;
    void send (const juce::MidiMessage& message);
    void releaseSoundingNotes();

    static constexpr int queueSize = 4096;
    const SendNow sendNow;
    juce::AbstractFifo fifo{queueSize};
    std::array<Event, queueSize> events{};
    std::atomic<bool> clearRequested{false}, endNotesRequested{false};
    // Written only by whichever thread sends: the port's, or the stopping one after it ended.
    std::array<std::bitset<128>, 16> soundingNotes{};
};
