#pragma once

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class Grids;

/** The strip behind a row's step buttons: a bar per active step as long as its note, and while
    the host plays a progress line with an arrow; the bar under the arrow lights up while the
    grid's note sounds. */
class SubGrids : public juce::Component, public juce::Timer
{
public:
    SubGrids (LarkspurAudioProcessor& processor, Grids& row, int gridIndex);
    ~SubGrids() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void timerCallback() override;

private:
    LarkspurAudioProcessor& processor;
    Grids& row;
    const int gridIndex;
    // The parameter state's live values, looked up once rather than on every frame.
    std::atomic<float>* eventValue = nullptr;
    std::array<std::atomic<float>*, Larkspur::numSteps> blockValues{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubGrids)
};
