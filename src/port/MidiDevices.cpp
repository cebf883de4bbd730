/*
 * Turns blocks of MIDI events into single sends at their due times, and picks which list of
 * devices a caller gets. A block's events are stamped with absolute times and stored in an event
 * array indexed by the FIFO; run() takes them out in order, holds one at a time until the clock
 * reaches it, then sends it. Sending starts only after startBackgroundThread().
 */
#include "port/MidiDevices.h"

#include <array>
#include <cstring>

namespace
{
/** Wraps a juce::MidiOutput behind a lock-free queue and a sending thread of our own.

    juce::MidiOutput::sendBlockOfMessages allocates a record per event and takes a lock,
    neither of which the audio thread may do. Here the audio thread only writes fixed-size
    records into a FIFO; the thread sends each one when its time has come. */
class SystemMidiOutputPort final : public MidiOutputPort, private juce::Thread
{
public:
    explicit SystemMidiOutputPort (std::unique_ptr<juce::MidiOutput> outputToUse)
        : juce::Thread ("Larkspur MIDI out")
        , output (std::move (outputToUse))
    {
    }

    // The thread uses the output and the queue, so it has to stop before those members are
    // destroyed.
    ~SystemMidiOutputPort() override { stopBackgroundThread(); }

    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs,
                              double sampleRate) override
    {
        if (sampleRate <= 0.0)
            return;

        for (const auto metadata : buffer)
        {
            if (metadata.numBytes > (int)Event::maxBytes)
                continue; // long SysEx is not forwarded to the external port

            Event e;
            // At startMs 1000 and 44100 Hz, sample 441 is due at 1000 + 10 = 1010 ms.
            e.timeMs = startMs + 1000.0 * metadata.samplePosition / sampleRate;
            e.numBytes = (juce::uint8)metadata.numBytes;
            std::memcpy (e.bytes.data(), metadata.data, (size_t)metadata.numBytes);

            const auto scope = fifo.write (1);
            if (scope.blockSize1 + scope.blockSize2 == 0)
                break; // queue full: drop rather than wait
            // A one-slot request lands in either block, so take the one that is not empty. The
            // reader sees the slot only when scope ends, after the record is stored.
            events[(size_t)(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = e;
        }
        notify();
    }

    // Only raises a flag; the sending thread does the emptying on its next pass.
    void clearAllPendingMessages() override { clearRequested = true; }

    void startBackgroundThread() override { startThread(); }

    void stopBackgroundThread() override { stopThread (5000); }

    bool isBackgroundThreadRunning() const override { return isThreadRunning(); }

private:
    struct Event
    {
        static constexpr size_t maxBytes = 16;
        double timeMs = 0.0;
        juce::uint8 numBytes = 0;
        std::array<juce::uint8, maxBytes> bytes{};
    };

    void run() override
    {
        bool havePending = false;
        Event pending;

        while (!threadShouldExit())
        {
            if (clearRequested.exchange (false))
            {
                fifo.reset();
                // The event already taken out of the queue is dropped too.
                havePending = false;
            }

            if (!havePending)
            {
                const auto scope = fifo.read (1);
                if (scope.blockSize1 + scope.blockSize2 == 0)
                {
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
                // An event 25 ms ahead is waited for in slices of at most 10 ms, so a clear
                // request, which does not wake the thread, is still noticed soon. Anything due
                // within 1 ms is sent at once.
                wait ((int)juce::jmin (waitMs, 10.0));
                continue;
            }

            output->sendMessageNow (juce::MidiMessage (pending.bytes.data(), pending.numBytes));
            havePending = false;
        }
    }

    static constexpr int queueSize = 4096;
    std::unique_ptr<juce::MidiOutput> output;
    // Allows one writing and one reading thread at a time, and keeps a slot free to tell full from
    // empty: at most 4095 events wait.
    juce::AbstractFifo fifo{queueSize};
    std::array<Event, queueSize> events{};
    std::atomic<bool> clearRequested{false};
};

class SystemMidiOutputDevices final : public MidiOutputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        return juce::MidiOutput::getAvailableDevices();
    }

    std::unique_ptr<MidiOutputPort> openDevice (const juce::String& identifier) override
    {
        auto output = juce::MidiOutput::openDevice (identifier);
        if (output == nullptr)
            return nullptr;
        return std::make_unique<SystemMidiOutputPort> (std::move (output));
    }
};
class NoMidiOutputDevices final : public MidiOutputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override { return {}; }
    std::unique_ptr<MidiOutputPort> openDevice (const juce::String&) override { return nullptr; }
};
} // namespace

std::shared_ptr<MidiOutputDevices> MidiOutputDevices::createNoDevices()
{
    return std::make_shared<NoMidiOutputDevices>();
}

std::shared_ptr<MidiOutputDevices> MidiOutputDevices::createSystemDevices()
{
    return std::make_shared<SystemMidiOutputDevices>();
}
