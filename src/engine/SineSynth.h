#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The built-in synthesiser's voice allocation, safe on the audio thread.

    The framework's voice stealing rebuilds a list on every call, and with five voices nearly
    every note steals one. This picks the very same voice, by the same rules, from a list on the
    stack. */
class SineSynth final : public juce::Synthesiser
{
public:
    static constexpr int maxVoices = 16;

    SineSynth() = default;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SineSynth)
};
