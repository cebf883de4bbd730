#pragma once

#include "SimulatedHost.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** Drives a processor the way a host does (SimulatedHost), with the audio it renders. */
class TestHost : public SimulatedHost
{
public:
    explicit TestHost (LarkspurAudioProcessor& p, double rate = 44100.0, int maxBlock = 512)
        : SimulatedHost (rate)
        , processor (p)
        , maxBlockSize (maxBlock)
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, maxBlock);
        audio.setSize (2, juce::jmax (maxBlock, 8192));
    }

    ~TestHost() override { processor.setPlayHead (nullptr); }

    void setParam (const juce::String& id, float plainValue)
    {
        auto* param =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters().getParameter (id));
        jassert (param != nullptr);
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    }

    LarkspurAudioProcessor& processor;
    int maxBlockSize;
    juce::AudioBuffer<float> audio;
    juce::AudioBuffer<float> lastAudio;
    bool captureAudio = false;
    std::vector<float> capturedAudio; // channel 0 of every block, when captureAudio is set

private:
    void playBlock (int n) override
    {
        if (audio.getNumSamples() < n)
            audio.setSize (2, n);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
        processor.processBlock (block, midi);
        lastAudio.makeCopyOf (block);
        if (captureAudio)
            capturedAudio.insert (capturedAudio.end(), block.getReadPointer (0),
                                  block.getReadPointer (0) + n);
    }
};

/** Delivers pending asynchronous messages (change messages, async updates) for ms milliseconds. */
inline void pump (int ms = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A parameter's current value in its own units. */
inline float plain (LarkspurAudioProcessor& p, const juce::String& id)
{
    return p.getParameters().getRawParameterValue (id)->load();
}

/** Sets a parameter in its own units, as a host (or its automation) does: no gesture. */
inline void setPlain (LarkspurAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.getParameters().getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Processor options that keep tests away from the user's preset file and MIDI devices. */
LarkspurAudioProcessor::Options isolatedOptions();

/** The state a host would save after setting these parameters (in their own units) on a fresh
    instance. */
inline juce::MemoryBlock stateWith (const std::vector<std::pair<juce::String, float>>& settings)
{
    LarkspurAudioProcessor p (isolatedOptions());
    for (const auto& [id, value] : settings)
        setPlain (p, id, value);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}
