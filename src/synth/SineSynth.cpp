#include "synth/SineSynth.h"

#include <array>

juce::SynthesiserVoice* SineSynth::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int,
                                                     int midiNoteNumber) const
{
    // The rules: the oldest voice on the same note; else the oldest released one; else the
    // oldest without a key down; else the oldest at all; the lowest and the highest sounding
    // notes are protected unless nothing else is left, the bass first.
    std::array<juce::SynthesiserVoice*, maxVoices> usable{};
    int count = 0;
    juce::SynthesiserVoice* low = nullptr;
    juce::SynthesiserVoice* top = nullptr;

    for (auto* voice : voices)
    {
        if (count == maxVoices || !voice->canPlaySound (soundToPlay))
            continue;

        // Insertion by start time: every sounding voice has a start time of its own, so this
        // order is the one any sort gives.
        int position = count++;
        while (position > 0 && voice->wasStartedBefore (*usable[(size_t)position - 1]))
        {
            usable[(size_t)position] = usable[(size_t)position - 1];
            --position;
        }
        usable[(size_t)position] = voice;

        if (!voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;
            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    if (top == low)
        top = nullptr;

    auto oldestWhere = [&usable, count] (auto&& rule) -> juce::SynthesiserVoice*
    {
        for (int i = 0; i < count; ++i)
            if (rule (usable[(size_t)i]))
                return usable[(size_t)i];
        return nullptr;
    };
    auto unprotected = [low, top] (const juce::SynthesiserVoice* v)
    { return v != low && v != top; };

    if (auto* v = oldestWhere ([midiNoteNumber] (auto* voice)
                               { return voice->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldestWhere ([&] (auto* voice)
                               { return unprotected (voice) && voice->isPlayingButReleased(); }))
        return v;
    if (auto* v =
            oldestWhere ([&] (auto* voice) { return unprotected (voice) && !voice->isKeyDown(); }))
        return v;
    if (auto* v = oldestWhere (unprotected))
        return v;

    return top != nullptr ? top : low;
}

bool SineSynth::allVoicesAreSine()
{
    bool same = voices.size() == numVoicesSeen;
    for (int i = 0; same && i < numVoicesSeen; ++i)
        same = voices.getUnchecked (i) == voicesSeen[(size_t)i];
    if (same)
        return numSineVoices >= 0;

    numVoicesSeen = juce::jmin (voices.size(), maxVoices);
    numSineVoices = voices.size() <= maxVoices ? 0 : -1;
    for (int i = 0; i < numVoicesSeen; ++i)
    {
        auto* voice = voices.getUnchecked (i);
        voicesSeen[(size_t)i] = voice;
        auto* sine = dynamic_cast<SynthVoice*> (voice);
        if (sine == nullptr)
            numSineVoices = -1;
        else if (numSineVoices >= 0)
            sineVoices[(size_t)numSineVoices++] = sine;
    }
    if (voices.size() > maxVoices)
        numVoicesSeen = -1; // looked up on every call: the list cannot be remembered whole
    return numSineVoices >= 0;
}

void SineSynth::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (!allVoicesAreSine())
    {
        juce::Synthesiser::renderVoices (output, startSample, numSamples);
        return;
    }

    // The voices are summed in their order into one channel and the sum is added to each
    // output channel: onto a cleared buffer, the same additions in the same order as adding
    // every voice to every channel.
    while (numSamples > 0)
    {
        const int n = juce::jmin (numSamples, (int)mono.size());
        bool written = false;
        for (int v = 0; v < numSineVoices; ++v)
            written = sineVoices[(size_t)v]->renderMono (mono.data(), n, !written) || written;
        if (written)
            for (int ch = 0; ch < output.getNumChannels(); ++ch)
                juce::FloatVectorOperations::add (output.getWritePointer (ch, startSample),
                                                  mono.data(), n);
        startSample += n;
        numSamples -= n;
    }
}
