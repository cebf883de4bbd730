#include "port/MidiProcessor.h"

MidiProcessor::MidiProcessor (std::shared_ptr<MidiOutputDevices> devicesToUse)
    : devices (std::move (devicesToUse))
{
    jassert (devices != nullptr);
}

MidiProcessor::~MidiProcessor()
{
    if (midiOutput != nullptr)
        midiOutput->stopBackgroundThread();
}

void MidiProcessor::setMidiPort (juce::String name)
{
    if (name.isEmpty())
        return; // no device has an empty name: spare the system's device list

    juce::String identifier;
    bool found = false;

    for (const auto& device : devices->getAvailableDevices())
    {
        if (device.name == name) // exact, letter case included
        {
            identifier = device.identifier;
            found = true;
            break;
        }
    }

    if (!found)
        return;

    auto newOutput = devices->openDevice (identifier);
    if (newOutput != nullptr && !newOutput->isBackgroundThreadRunning())
        newOutput->startBackgroundThread();

    {
        const juce::ScopedLock lock (outputLock);
        std::swap (midiOutput, newOutput);
    }

    // newOutput now holds the previous port: drop what it still had queued and close it
    // outside the lock.
    if (newOutput != nullptr)
    {
        newOutput->clearAllPendingMessages();
        newOutput->stopBackgroundThread();
    }
}

void MidiProcessor::sendBlock (const juce::MidiBuffer& buffer, double sampleRate)
{
    const juce::ScopedLock lock (outputLock);
    if (midiOutput != nullptr)
        midiOutput->sendBlockOfMessages (buffer, devices->nowMs(), (double)(int)sampleRate);
}

bool MidiProcessor::hasOpenOutput() const
{
    const juce::ScopedLock lock (outputLock);
    return midiOutput != nullptr;
}
