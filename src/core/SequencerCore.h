#pragma once

#include "core/ExternalMidiSink.h"
#include "engine/SequencerEngine.h"
#include "synth/BuiltInSynth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** What every host format runs per block: the engine, the built-in synth and the external port,
    and whether anything runs at all without a transport. A format hands it the position its host
    (or its own transport) gives, the block's audio and its MIDI; the core knows nothing of
    parameter objects, state or editors.

    Real time: prepare() on the message thread; process() allocates nothing and does no I/O
    (the external port only queues the events). */
class SequencerCore
{
public:
    using HostPosition = SequencerEngine::HostPosition;

    /** Whose MIDI buffer process() is given: a framework wrapper's, which may hold less than a
        block sends (the core then swaps in one of its own, see outputBufferBytes), or one its
        caller sized for what it feeds in and takes out, which the core leaves as it is. */
    enum class HostMidiBuffer
    {
        mayBeSmall,
        sizedByCaller
    };

    /** The parameters' live values in layout order, the grid the editor soloed and the external
        port (null: none); all must outlive the core. */
    SequencerCore (const SequencerEngine::LiveValues& values, const std::atomic<int>& soloGrid,
                   ExternalMidiSink* externalPort,
                   HostMidiBuffer hostBuffer = HostMidiBuffer::mayBeSmall);

    /** Before playing, at a new rate; the position when there is a transport. */
    void prepare (double sampleRate, const HostPosition* position);

    /** One block: position is null without a transport. The audio is cleared and then holds the
        built-in synth; midiMessages comes in as the input and goes out as the output. */
    void process (const HostPosition* position, juce::AudioBuffer<float>& buffer,
                  juce::MidiBuffer& midiMessages);

    /** The steps' lanes, played from the next block (any thread but the audio thread: the
        engine's mailbox takes the whole value, and the block takes it without a lock). */
    void setLanes (const Larkspur::StepLanes& lanes) { engine.setLanes (lanes); }

    SequencerEngine& getEngine() { return engine; }
    const SequencerEngine& getEngine() const { return engine; }
    double getSampleRate() const { return engine.getSampleRate(); }

private:
    float value (int stem) const
    {
        return liveValues[(size_t)Larkspur::parameterIndex (stem)]->load (
            std::memory_order_relaxed);
    }
    /** A switch's setting: anything but exactly off is on. */
    bool switchedOn (int stem) const { return !Larkspur::exactlyEqual (value (stem), 0.0f); }

    void followEngine (const SequencerEngine::BlockOutcome& block, juce::AudioBuffer<float>& buffer,
                       const juce::MidiBuffer& midiMessages);
    void sendToExternalPort (const juce::MidiBuffer& buffer);
    void followPortSwitch();
    void giveTheHostsBufferRoom (juce::MidiBuffer& midiMessages);

    const SequencerEngine::LiveValues& liveValues;
    SequencerEngine engine; // the clock, the keys and the notes
    BuiltInSynth synth;
    ExternalMidiSink* const externalPort;
    bool sendingToExternalPort = false; // the switch as the last block saw it

    // The formats' own MIDI buffers hold less than a block may send (2048 bytes in the VST3
    // wrapper, 8192 in the LV2's): the first block after prepare() swaps this one, reserved
    // there, in for the host's, whose storage then stays here. Room for the most the engine
    // sends and for what the LV2 wrapper reserves for its input.
    static constexpr int outputBufferBytes = SequencerEngine::maxOutputBytes + 8192;
    juce::MidiBuffer spareOutput;
    const bool widenHostBuffer;
    bool swapPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerCore)
};
