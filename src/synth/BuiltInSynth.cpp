/*
 * Plays the sequencer's notes through the sine synth while audible and records them in
 * notesSounding in either case, so that a switch to audible can restart held notes and a switch
 * away can cut the voices.
 */
#include "synth/BuiltInSynth.h"

BuiltInSynth::BuiltInSynth()
{
    synth.addSound (new SynthSound());
    for (auto& voice : voices)
        voice = static_cast<SynthVoice*> (synth.addVoice (new SynthVoice()));
}

void BuiltInSynth::prepare (double sampleRate)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    for (auto* voice : voices)
        voice->resetForRate (sampleRate);
}

void BuiltInSynth::render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& notes,
                           int numSamples, bool audible)
{
    if (audible && !audibleBefore)
        startNotesSounding();
    else if (!audible && audibleBefore)
        for (auto* voice : voices)
            voice->stopNow();
    audibleBefore = audible;

    // The table is updated only after rendering: startNotesSounding must see the notes held before
    // this block, or the block's own note-ons would start twice.
    if (audible)
        synth.renderNextBlock (buffer, notes, 0, numSamples);
    follow (notes);
}

void BuiltInSynth::follow (const juce::MidiBuffer& notes)
{
    for (const auto event : notes)
    {
        const auto m = event.getMessage();
        // A note-on with velocity 0 counts as a note-off and clears its entry.
        const bool on = m.isNoteOn (false);
        if (on || m.isNoteOff (true))
            notesSounding[(size_t)m.getChannel() - 1][(size_t)m.getNoteNumber()] =
                on ? m.getVelocity() : (juce::uint8)0;
    }
}

void BuiltInSynth::startNotesSounding()
{
    for (size_t channel = 0; channel < notesSounding.size(); ++channel)
        for (size_t note = 0; note < 128; ++note)
            if (const auto velocity = notesSounding[channel][note]; velocity > 0)
                synth.noteOn ((int)channel + 1, (int)note, velocity * (1.0f / 127.0f));
}
