#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** An open MIDI output of the operating system, as the sequencer uses it. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Queues a block for timed sending. Called on the audio thread: must not block or
        allocate. Event times are startMs + samplePosition / sampleRate seconds. */
    virtual void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs,
                                      double sampleRate) = 0;
    virtual void clearAllPendingMessages() = 0;
    /** Ends, after what is already queued, every note the port sent and has not released.
        Called on the audio thread: must not block or allocate. */
    virtual void endSoundingNotes() = 0;
    virtual void startBackgroundThread() = 0;
    virtual void stopBackgroundThread() = 0;
    virtual bool isBackgroundThreadRunning() const = 0;
};

/** The system's list of MIDI outputs. Tests substitute fake devices. */
class MidiOutputDevices
{
public:
    virtual ~MidiOutputDevices() = default;

    /** Names and identifiers, in the system's order. */
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;

    /** Opens by identifier; null when the device cannot be opened. */
    virtual std::unique_ptr<MidiOutputPort> openDevice (const juce::String& identifier) = 0;

    /** The real devices, through juce::MidiOutput. */
    static std::shared_ptr<MidiOutputDevices> createSystemDevices();

    /** A list with no devices: for offline tools, which must never touch the system's ports. */
    static std::shared_ptr<MidiOutputDevices> createNoDevices();

    /** The clock, in milliseconds, that blocks are stamped with and that the ports send by.
        One clock on both sides: a 32-bit millisecond counter would wrap after 49.7 days and
        then send everything at once. */
    virtual double nowMs() const { return systemClockMs(); }

    static double systemClockMs() { return juce::Time::getMillisecondCounterHiRes(); }
};
