#include "core/SequencerCore.h"

SequencerCore::SequencerCore (const SequencerEngine::LiveValues& values,
                              const std::atomic<int>& soloGrid, ExternalMidiSink* port,
                              HostMidiBuffer hostBuffer)
    : liveValues (values)
    , engine (values, soloGrid)
    , externalPort (port)
    , widenHostBuffer (hostBuffer == HostMidiBuffer::mayBeSmall)
{
}

void SequencerCore::prepare (double sampleRate, const HostPosition* position)
{
    synth.prepare (sampleRate);
    engine.prepare (sampleRate, position);
    if (widenHostBuffer)
        spareOutput.ensureSize ((size_t)outputBufferBytes);
    swapPending = widenHostBuffer;
}

void SequencerCore::giveTheHostsBufferRoom (juce::MidiBuffer& midiMessages)
{
    // Swapped, not grown: a swap moves the storage without an allocation, and the host's own
    // (its wrappers keep one buffer for every block) goes on with room enough from here on.
    if (!swapPending || midiMessages.data.size() > outputBufferBytes)
        return;
    spareOutput.clear();
    spareOutput.addEvents (midiMessages, 0, -1, 0);
    midiMessages.swapWith (spareOutput);
    swapPending = false;
}

void SequencerCore::process (const HostPosition* position, juce::AudioBuffer<float>& buffer,
                             juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    followPortSwitch();
    giveTheHostsBufferRoom (midiMessages);

    // Without a transport nothing happens, unless free running lets the keys start the grids.
    if (position == nullptr && !switchedOn (StemIndex::freeRun))
        return;

    const auto block = engine.process (position != nullptr ? *position : HostPosition{},
                                       buffer.getNumSamples(), midiMessages);
    if (block.ran)
        followEngine (block, buffer, midiMessages);
}

void SequencerCore::followEngine (const SequencerEngine::BlockOutcome& block,
                                  juce::AudioBuffer<float>& buffer,
                                  const juce::MidiBuffer& midiMessages)
{
    // A stop ends every sounding note in the synth too (so that no voice is left on for the
    // next start) and on the external port.
    const int numSamples = buffer.getNumSamples();
    const bool synthAudible = switchedOn (StemIndex::inBuiltSynth);
    // While the grids play, the notes a stop ended are among the block's messages.
    if (block.playing)
        synth.render (buffer, midiMessages, numSamples, synthAudible);
    else if (block.stopped)
        synth.render (buffer, engine.flushEvents(), numSamples, synthAudible);

    // Playing: the notes. Stopped: the input passed through, with the note-offs of a stop.
    if (switchedOn (StemIndex::channon))
        sendToExternalPort (midiMessages);
}

void SequencerCore::followPortSwitch()
{
    // Turned off, the port gets no more note-offs: what it left sounding ends now.
    const bool sending = switchedOn (StemIndex::channon);
    if (!sending && sendingToExternalPort && externalPort != nullptr)
        externalPort->endSoundingNotes();
    sendingToExternalPort = sending;
}

void SequencerCore::sendToExternalPort (const juce::MidiBuffer& buffer)
{
    if (externalPort != nullptr && !buffer.isEmpty())
        externalPort->sendBlock (buffer, engine.getSampleRate());
}
