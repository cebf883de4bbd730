#include "render/EnginePlayer.h"

EnginePlayer::EnginePlayer (const Larkspur::Settings& settings, int soloed)
    : liveValues (settings)
    , soloGrid (soloed)
    , engine (liveValues.pointers(), soloGrid)
{
    // The lanes are no parameters: the engine is given them as the processor hands them on.
    engine.setLanes (settings.lanes);
}

bool EnginePlayer::setParameter (const juce::String& id, float normalised)
{
    bool found = false;
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& p)
        {
            if (found || p.id() != id)
                return;
            found = true;
            liveValues.store (p.index, p.plainFromNormalised (normalised));
            engine.settingsChanged (p.grid); // in case the step tables depend on it
        });
    return found;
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
