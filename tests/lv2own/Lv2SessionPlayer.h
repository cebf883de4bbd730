#pragma once

#include "Lv2TestHost.h"
#include "model/ParameterSchema.h"
#include "render/OfflineSession.h"

#include <functional>

/** A session's blocks played through an LV2 binary in Lv2TestHost, as an LV2 host plays them:
    the play head's position as a time:Position in every block (or only when the transport
    starts, stops or jumps, as jalv and Ardour send it), the block's MIDI as MIDI events, and
    parameter values as patch:Set messages before the first block. */
class Lv2SessionPlayer final : public SessionPlayer
{
public:
    Lv2SessionPlayer (Lv2TestHost& lv2Host, std::vector<std::pair<juce::String, float>> plainValues,
                      bool positionInEveryBlock = true)
        : host (lv2Host)
        , values (std::move (plainValues))
        , everyBlock (positionInEveryBlock)
    {
    }

    /** Called before each block with its number, for a test's changes. */
    std::function<void (int block, Lv2TestHost& host)> beforeBlock;

    void prepare (juce::AudioPlayHead& playHead, double rate, int) override
    {
        head = &playHead;
        sampleRate = rate;
    }

    void process (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        if (blocks == 0)
            for (const auto& [id, value] : values)
                host.addParameter (0, id, value);
        if (beforeBlock)
            beforeBlock (blocks, host);
        ++blocks;

        if (const auto position = head->getPosition())
        {
            const auto sample = position->getTimeInSamples().orFallback (0);
            const bool playing = position->getIsPlaying();
            // A host that reports only changes: the start, a stop, a jump.
            const bool changed =
                !reported || playing != lastPlaying || (playing && sample != expectedSample);
            if (everyBlock || changed)
            {
                Lv2TestHost::Position p;
                p.bpm = position->getBpm().orFallback (120.0);
                p.beat = position->getPpqPosition().orFallback (0.0);
                p.speed = playing ? 1.0f : 0.0f;
                p.frame = sample;
                host.addPosition (0, p);
                reported = true;
            }
            lastPlaying = playing;
            expectedSample = sample + (playing ? audio.getNumSamples() : 0);
        }

        for (const auto event : midi)
            host.addMidi (event.samplePosition, {event.data, event.data + event.numBytes});
        const auto out = host.run (audio.getNumSamples());
        midi.clear();
        for (const auto& e : out)
            midi.addEvent (e.bytes.data(), (int)e.bytes.size(), (int)e.frame);
        for (int ch = 0; ch < juce::jmin (2, audio.getNumChannels()); ++ch)
            audio.copyFrom (ch, 0, host.audio (ch), audio.getNumSamples());
    }

    /** Between blocks: sent as a patch:Set of the plain value before the next block. */
    bool setParameter (const juce::String& id, float normalised) override
    {
        bool found = false;
        Larkspur::forEachParameter (
            [&] (const Larkspur::ParameterRef& p)
            {
                if (found || p.id() != id)
                    return;
                found = true;
                host.addParameter (0, id, (float)p.plainFromNormalised (normalised));
            });
        return found;
    }

    void release() override { head = nullptr; }

private:
    Lv2TestHost& host;
    const std::vector<std::pair<juce::String, float>> values;
    const bool everyBlock;
    juce::AudioPlayHead* head = nullptr;
    double sampleRate = 44100.0;
    int blocks = 0;
    bool reported = false, lastPlaying = false;
    juce::int64 expectedSample = 0;
};
