#pragma once

#include "editor/GlobalPanel.h"
#include "editor/Grids.h"
#include "editor/Satellite.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The plug-in window: five grid rows (grid 4 on top), the satellite view on their right, the
    global panel along the bottom and the column captions along the top. It decides nothing
    itself; every control is bound to the processor's parameters. */
class LarkspurAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LarkspurAudioProcessorEditor (LarkspurAudioProcessor& processor);
    ~LarkspurAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int windowWidth = 1212;
    static constexpr int windowHeight = 276;

    /** Element 0 edits grid 4, element 4 grid 0. */
    Grids* getGridRow (int index) const { return gridRows[index]; }
    Satellite& getSatellite() { return satellite; }
    GlobalPanel& getGlobalPanel() { return globalPanel; }
    juce::Label* getTopLabel (int index) const { return topLabels[index]; }

private:
    LarkspurAudioProcessor& audioProcessor;
    juce::OwnedArray<Grids> gridRows;
    Satellite satellite;
    GlobalPanel globalPanel;
    juce::OwnedArray<juce::Label> topLabels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LarkspurAudioProcessorEditor)
};
