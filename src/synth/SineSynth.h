#pragma once

#include "synth/SynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** The built-in synthesiser: voice allocation and mixing, safe on the audio thread.

    The framework's voice stealing rebuilds a list on every call, and with five voices nearly
    every note steals one. This picks the very same voice, by the same rules, from a list on the
    stack. The voices are mono: they are mixed into one channel, which is then added to every
    output channel, and silent voices cost nothing but a phase step. */
class SineSynth final : public juce::Synthesiser
{
public:
    static constexpr int maxVoices = 16;

    SineSynth() = default;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;
    void renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    bool allVoicesAreSine();

    // The voices as SynthVoice, looked up again only when the voice list changed; -1 when a
    // voice of another kind is among them (rendered the framework's way).
    std::array<juce::SynthesiserVoice*, maxVoices> voicesSeen{};
    std::array<SynthVoice*, maxVoices> sineVoices{};
    int numVoicesSeen = -1;
    int numSineVoices = -1;
    std::array<float, 256> mono{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SineSynth)
};
