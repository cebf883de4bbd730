/*
 * Plays blocks of MIDI through a sequencer engine whose parameters stay as given at construction.
 * The values are copied into atomics that the engine reaches through pointers; prepare must come
 * before process, as it supplies the play head that each block's position is read from.
 */
#include "render/EnginePlayer.h"

namespace
{
SequencerEngine::LiveValues
pointersTo (std::array<std::atomic<float>, Larkspur::numParameters>& values)
{
    SequencerEngine::LiveValues pointers{};
    for (size_t i = 0; i < values.size(); ++i)
        pointers[i] = &values[i];
    return pointers;
}

std::array<std::atomic<float>, Larkspur::numParameters>&
filled (std::array<std::atomic<float>, Larkspur::numParameters>& live,
        const EnginePlayer::Values& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        live[i].store (values[i], std::memory_order_relaxed);
    return live;
}
} // namespace

// The values are stored while the pointers are initialised, so they are in place before the engine
// is constructed.
EnginePlayer::EnginePlayer (const Values& values, int soloed)
    : pointers (pointersTo (filled (liveValues, values)))
    , soloGrid (soloed)
    , engine (pointers, soloGrid)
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
