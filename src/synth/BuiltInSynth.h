#pragma once

#include "synth/SineSynth.h"
#include "synth/SynthVoice.h"

#include <array>

/** The built-in sine synth as the processor plays it: it follows the notes the sequencer sends,
    and while it is switched off it only keeps count of the notes sounding, so that switching it
    on mid-note starts those notes (ramping up from silence). */
class BuiltInSynth
{
public:
    BuiltInSynth();

    void prepare (double sampleRate);

    /** Renders the notes into buffer when audible, and follows them either way. */
    void render (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& notes, int numSamples,
                 bool audible);

    static constexpr int numVoices = 5;

private:
    void follow (const juce::MidiBuffer& notes);
    void startNotesSounding();

    SineSynth synth;
    std::array<SynthVoice*, numVoices> voices{}; // owned by synth
    // Notes sounding, for the synth to pick up when switched on: velocity by channel and note.
    std::array<std::array<juce::uint8, 128>, 16> notesSounding{};
    bool audibleBefore = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BuiltInSynth)
};
