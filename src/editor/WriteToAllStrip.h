#pragma once

#include "editor/CustomRoratySlider.h"
#include "editor/EditorModel.h"
#include "editor/MyLookAndFeel.h"
#include "editor/TitledComboBox.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

/** The controls that write one value into all five grids: #Grid, Speed, Duration, Vel, Event,
    Shuffle and Delay. They are not parameters: each starts at the grids' default and writes
    whenever it moves, a knob's drag being one host gesture on all five grids.

    The controls are children of the panel given, not of a component of their own, so that Tab
    and screen readers go through the panel's controls in one reading order. */
class WriteToAllStrip
{
    // Before the controls, which use them until they go.
    MyLookAndFeel boxLookAndFeel;
    MyLookAndFeel centreLookAndFeel;

public:
    WriteToAllStrip (LarkspurAudioProcessor& processor, juce::Component& panel);
    ~WriteToAllStrip();

    /** The width the strip takes in the panel. */
    static constexpr int width = 50 + 2 * 56 + 4 * 50;

    /** Places the controls side by side in area, width wide. */
    void layOut (juce::Rectangle<int> area);

    CustomRoratySlider gridNumKnob, velKnob, eventKnob, shuffleKnob, delayKnob;
    TitledComboBox speedBox, durBox;

private:
    /** The knobs that set a parameter in all five grids, with the parameter's stem. */
    std::array<std::pair<CustomRoratySlider*, int>, 5> knobs();
    void setUpKnobs();
    void setUpBoxes();
    void connect();
    void describeControls();
    void writeAll (int stem, int value);

    const Larkspur::EditorModel model;
    Larkspur::GestureScope drag; // open while a knob is dragged
    int dragStem = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WriteToAllStrip)
};
