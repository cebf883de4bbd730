#pragma once

#include "core/ExternalMidiSink.h"
#include "port/MidiDevices.h"

/** Holder of the optional external MIDI output.

    The device is looked up and opened without holding outputLock; the lock is taken only
    for the pointer swap, so the audio thread never waits for a device to open or close. */
class MidiProcessor final : public ExternalMidiSink
{
public:
    explicit MidiProcessor (std::shared_ptr<MidiOutputDevices> devicesToUse);
    ~MidiProcessor();

    /** Opens the first device whose name equals name exactly (case included) and makes it the
        output. No match: nothing changes. A match that fails to open leaves no output. */
    void setMidiPort (juce::String name);

    /** Audio thread: queues a block on the open output, if any, under outputLock. */
    void sendBlock (const juce::MidiBuffer& buffer, double sampleRate) override;

    bool hasOpenOutput() const;
    MidiOutputDevices& getDevices() { return *devices; }

private:
    std::shared_ptr<MidiOutputDevices> devices;
    std::unique_ptr<MidiOutputPort> midiOutput;
    // This instance's own: a port swap in one instance never holds another's audio thread.
    mutable juce::CriticalSection outputLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProcessor)
};
