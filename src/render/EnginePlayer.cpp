#include "render/EnginePlayer.h"

EnginePlayer::EnginePlayer (const Larkspur::Settings& settings, int soloed)
    : liveValues (settings)
    , soloGrid (soloed)
    , engine (liveValues.pointers(), soloGrid)
{
}

void EnginePlayer::prepare (juce::AudioPlayHead& playHead, double sampleRate, int)
{
    head = &playHead;
    const auto position = playHead.getPosition();
    engine.prepare (sampleRate, &position);
}

void EnginePlayer::process (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // As the processor runs its engine.
    juce::ScopedNoDenormals noDenormals;
    jassert (head != nullptr);
    engine.process (head->getPosition(), audio.getNumSamples(), midi);
}
