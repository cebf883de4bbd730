#include "port/MidiProcessor.h"

#include <thread>

MidiProcessor::MidiProcessor (std::shared_ptr<MidiOutputDevices> devicesToUse)
    : devices (std::move (devicesToUse))
{
    jassert (devices != nullptr);
}

MidiProcessor::~MidiProcessor()
{
    // The instance goes: its notes on the device end with it.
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
        const juce::ScopedLock lock (swapLock);
        std::swap (midiOutput, newOutput);
        liveOutput.store (midiOutput.get());
        waitUntilNoBlockIsSent();
    }

    // newOutput now holds the previous port, which the audio thread no longer sees: drop what
    // it still had queued and close it, ending the notes it left sounding.
    if (newOutput != nullptr)
    {
        newOutput->clearAllPendingMessages();
        newOutput->stopBackgroundThread();
    }
}

template <typename Use>
void MidiProcessor::useLiveOutput (Use&& use)
{
    // Both sequentially consistent: either the swap sees this flag and waits, or this load
    // sees the swap's new output.
    audioThreadSending.store (true);
    if (auto* output = liveOutput.load())
        use (*output);
    audioThreadSending.store (false);
}

void MidiProcessor::waitUntilNoBlockIsSent() const
{
    // A block's send only copies its events into a queue: this wait is short and bounded.
    while (audioThreadSending.load())
        std::this_thread::yield();
}

void MidiProcessor::sendBlock (const juce::MidiBuffer& buffer, double sampleRate)
{
    useLiveOutput (
        [&] (MidiOutputPort& output)
        { output.sendBlockOfMessages (buffer, devices->nowMs(), (double)(int)sampleRate); });
}

void MidiProcessor::endSoundingNotes()
{
    useLiveOutput ([] (MidiOutputPort& output) { output.endSoundingNotes(); });
}

bool MidiProcessor::hasOpenOutput() const
{
    return liveOutput.load() != nullptr;
}
