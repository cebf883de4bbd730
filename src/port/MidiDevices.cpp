/*
 * Supplies two device lists behind one interface: the system's MIDI outputs, each opened as a
 * queued port that sends through JUCE, and an empty list that opens nothing.
 */
#include "port/MidiDevices.h"

#include "port/QueuedMidiOutputPort.h"

namespace
{
class SystemMidiOutputDevices final : public MidiOutputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override
    {
        return juce::MidiOutput::getAvailableDevices();
    }

    std::unique_ptr<MidiOutputPort> openDevice (const juce::String& identifier) override
    {
        // Held by shared_ptr so that the lambda can be copied; the device stays open as long as a
        // copy of it lives.
        std::shared_ptr<juce::MidiOutput> output = juce::MidiOutput::openDevice (identifier);
        if (output == nullptr)
            return nullptr;
        return std::make_unique<QueuedMidiOutputPort> ([output] (const juce::MidiMessage& message)
                                                       { output->sendMessageNow (message); });
    }
};
// Answers as a system without outputs would, with null for every identifier, so callers need no
// special case.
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
