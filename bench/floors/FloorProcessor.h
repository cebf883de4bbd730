#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A plug-in that does nothing, as a floor for the hosted benchmarks: what the JUCE LV2 wrapper
    costs on its own. It has Larkspur's bus (stereo out) and MIDI in and out, clears its output
    every block and consumes its input, as Larkspur does while the host plays; given a parameter
    layout it also holds those parameters in a value-tree state, as Larkspur does. */
class FloorProcessor final : public juce::AudioProcessor
{
public:
    FloorProcessor()
        : AudioProcessor (
              BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    explicit FloorProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : FloorProcessor()
    {
        parameters = std::make_unique<juce::AudioProcessorValueTreeState> (
            *this, nullptr, "midiSeq", std::move (layout));
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto& out = layouts.getMainOutputChannelSet();
        return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        buffer.clear();
        midi.clear();
    }
    using AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    const juce::String getName() const override { return JucePlugin_Name; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override
    {
        destData.reset();
        if (parameters != nullptr)
            if (const auto xml = parameters->copyState().createXml())
                copyXmlToBinary (*xml, destData);
    }

    void setStateInformation (const void* data, int sizeInBytes) override
    {
        if (parameters != nullptr)
            if (const auto xml = getXmlFromBinary (data, sizeInBytes))
                parameters->replaceState (juce::ValueTree::fromXml (*xml));
    }

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState> parameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloorProcessor)
};
