#pragma once

#include "core/ExternalMidiSink.h"
#include "port/MidiDevices.h"

#include <atomic>

/** Holder of the optional external MIDI output.

    The audio thread never waits for the port: it marks that it is sending and reads the live
    output through an atomic. A swap publishes the new output, then waits (on the thread that
    swaps) until no block is being sent to the old one, before that one is stopped; a port
    being stopped sends the note-offs of the notes it left sounding. */
class MidiProcessor final : public ExternalMidiSink
{
public:
    explicit MidiProcessor (std::shared_ptr<MidiOutputDevices> devicesToUse);
    ~MidiProcessor();

    /** Opens the first device whose name equals name exactly (case included) and makes it the
        output. No match: nothing changes. A match that fails to open leaves no output. */
    void setMidiPort (juce::String name);

    /** Audio thread: queues a block on the open output, if any. */
    void sendBlock (const juce::MidiBuffer& buffer, double sampleRate) override;
    /** Audio thread: ends the notes the open output sent and has not released. */
    void endSoundingNotes() override;

    bool hasOpenOutput() const;
    MidiOutputDevices& getDevices() { return *devices; }

private:
    std::shared_ptr<MidiOutputDevices> devices;
    template <typename Use>
    void useLiveOutput (Use&& use);
    void waitUntilNoBlockIsSent() const;

    std::unique_ptr<MidiOutputPort> midiOutput;       // owned here; changed only under swapLock
    std::atomic<MidiOutputPort*> liveOutput{nullptr}; // what the audio thread sends to
    std::atomic<bool> audioThreadSending{false};
    // Hosts restore a state (which chooses a port) on threads of their own, beside the port
    // dialog on the message thread: swaps take turns. The audio thread never takes it.
    juce::CriticalSection swapLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProcessor)
};
