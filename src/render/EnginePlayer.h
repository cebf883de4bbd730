#pragma once

#include "engine/SequencerEngine.h"
#include "model/LiveSettings.h"
#include "render/OfflineSession.h"

#include <atomic>

/** A session's blocks played through a bare SequencerEngine, for work that needs only the MIDI
    (a clip export): the engine reads live values of the player's own, fixed for the session, as
    the processor's engine reads its parameters. */
class EnginePlayer final : public SessionPlayer
{
public:
    /** soloed: the grid soloed, or -1. */
    EnginePlayer (const Larkspur::Settings& settings, int soloed);

    void prepare (juce::AudioPlayHead& playHead, double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    /** A parameter of the layout by identifier; its value rounded to the nearest plain one, as
        the host's parameters step. */
    bool setParameter (const juce::String& id, float normalised) override;
    void release() override { head = nullptr; }

private:
    Larkspur::LiveSettings liveValues;
    std::atomic<int> soloGrid;
    SequencerEngine engine; // after what it reads
    juce::AudioPlayHead* head = nullptr;
};
