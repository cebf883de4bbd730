#pragma once

#include "editor/GestureButtonAttachment.h"
#include "editor/MyLookAndFeel.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class Grids;

/** The switches that set how the whole plug-in plays: the built-in synth, the key order, latch
    and free running under their "GLOBAL CONTROLS" caption, the velocity mode and "Ch". Their
    texts follow their parameters, which the host may automate.

    The controls are children of the panel given, not of a component of their own: the panel
    places the velocity switch and "Ch" apart from the others, and Tab and screen readers go
    through the panel's controls in one reading order. */
class GlobalSwitches
{
public:
    GlobalSwitches (LarkspurAudioProcessor& processor, juce::Component& panel);
    ~GlobalSwitches();

    /** Places the caption along the top of panelArea and the four switches in two rows in
        switchArea. The velocity switch and "Ch" are placed by the panel. */
    void layOutBlock (juce::Rectangle<int> switchArea, juce::Rectangle<int> panelArea);

    /** Keeps the switch texts on their parameters. */
    void showFrame();

    /** The editor's rows, entry 0 the row of grid 4 ... entry 4 the row of grid 0; their Vel
        knobs follow the velocity switch from now on. */
    void setGridRows (const std::array<Grids*, Larkspur::numGrids>& rows);

    /** The velocity switch's text: "In Vel" when the keys' velocities play, else "Fixed Vel". */
    static juce::String velocityModeText (bool inputVelocity);

    /** The editor's rows: entry 0 is the row of grid 4 ... entry 4 the row of grid 0. */
    std::array<Grids*, Larkspur::numGrids> gridRows{};

    juce::Label titleLabel;
    juce::TextButton inBuiltSynthButton, sortedButton, latchButton, freeRunButton;
    juce::TextButton velButton{"VelButton"};
    juce::TextButton channelButton;

private:
    void describeControls();
    void updateVelButton();
    void updateSortedButton();

    LarkspurAudioProcessor& processor;

    // A press of a switch is one gesture for the host, from the press to the release.
    std::unique_ptr<GestureButtonAttachment> velModeAttachment, inBuiltSynthAttachment,
        sortedAttachment, latchAttachment, freeRunAttachment, channelAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSwitches)
};
