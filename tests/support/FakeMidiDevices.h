#pragma once

#include "port/MidiDevices.h"

#include <atomic>
#include <vector>

/** A port that only counts what reaches it (no allocation, so it can run on the audio thread of
    the allocation test). */
class FakeMidiPort final : public MidiOutputPort
{
public:
    explicit FakeMidiPort (juce::String id)
        : identifier (std::move (id))
    {
    }

    void sendBlockOfMessages (const juce::MidiBuffer& buffer, double startMs, double rate) override
    {
        eventsSent += buffer.getNumEvents();
        ++blocksSent;
        lastRate = rate;
        lastStartMs = startMs;
    }
    void clearAllPendingMessages() override { ++clears; }
    void endSoundingNotes() override { ++notesEnded; }
    void startBackgroundThread() override { running = true; }
    void stopBackgroundThread() override { running = false; }
    bool isBackgroundThreadRunning() const override { return running; }

    const juce::String identifier;
    std::atomic<int> eventsSent{0}, blocksSent{0}, clears{0}, notesEnded{0};
    std::atomic<bool> running{false};
    double lastRate = 0.0;
    std::atomic<double> lastStartMs{0.0};
};

/** A device list the test controls. Opened ports stay observable through `opened` after the
    processor released them, so the fakes outlive the processor. */
class FakeMidiDevices final : public MidiOutputDevices
{
public:
    struct Device
    {
        juce::String name, identifier;
        // When false, the device is still listed but openDevice returns null for it, as for a
        // device that is present but cannot be opened.
        bool opens = true;
    };

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        // Built anew on each call, so a test can change `devices` to plug a device in or out.
        // Ports already open are not affected.
        juce::Array<juce::MidiDeviceInfo> list;
        for (const auto& d : devices)
            list.add (juce::MidiDeviceInfo (d.name, d.identifier));
        return list;
    }

    std::unique_ptr<MidiOutputPort> openDevice (const juce::String& identifier) override
    {
        // Noted before the search, so requests for unknown or refusing devices are recorded too.
        openRequests.push_back (identifier);
        for (const auto& d : devices)
        {
            if (d.identifier == identifier && d.opens)
            {
                auto port = std::make_unique<ObservedPort> (identifier, *this);
                return port;
            }
        }
        return nullptr;
    }

    /** The port currently open under this identifier, or null. */
    FakeMidiPort* live (const juce::String& identifier)
    {
        for (auto* p : livePorts)
            if (p->identifier == identifier)
                return p;
        return nullptr;
    }

    // Any time from 0 up is taken as fixed; a negative value, as by default, selects the system's
    // clock.
    double nowMs() const override { return clockMs >= 0.0 ? clockMs : systemClockMs(); }

    std::vector<Device> devices;
    double clockMs = -1.0; // a fixed time for the ports' clock, or the system's
    std::vector<juce::String> openRequests;
    std::vector<FakeMidiPort*> livePorts;
    int closedPorts = 0;
    std::atomic<int> blocksSentToStoppedPorts{0};
    int sendSpins = 1; // how often a send looks whether its port is still running

private:
    class ObservedPort final : public MidiOutputPort
    {
    public:
        ObservedPort (juce::String id, FakeMidiDevices& o)
            : port (std::make_unique<FakeMidiPort> (id))
            , owner (o)
        {
            owner.livePorts.push_back (port.get());
        }
        ~ObservedPort() override
        {
            owner.livePorts.erase (
                std::find (owner.livePorts.begin(), owner.livePorts.end(), port.get()));
            ++owner.closedPorts;
        }
        void sendBlockOfMessages (const juce::MidiBuffer& b, double t, double r) override
        {
            // A send that takes a while, so that a port stopped during one is caught.
            for (int i = 0; i < owner.sendSpins; ++i)
                if (!port->isBackgroundThreadRunning())
                {
                    ++owner.blocksSentToStoppedPorts;
                    break;
                }
            port->sendBlockOfMessages (b, t, r);
        }
        void clearAllPendingMessages() override { port->clearAllPendingMessages(); }
        void endSoundingNotes() override { port->endSoundingNotes(); }
        void startBackgroundThread() override { port->startBackgroundThread(); }
        void stopBackgroundThread() override { port->stopBackgroundThread(); }
        bool isBackgroundThreadRunning() const override
        {
            return port->isBackgroundThreadRunning();
        }

        std::unique_ptr<FakeMidiPort> port;
        FakeMidiDevices& owner;
    };
};
