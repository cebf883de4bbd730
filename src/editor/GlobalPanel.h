#pragma once

#include "editor/CustomRoratySlider.h"
#include "editor/EditorFrame.h"
#include "editor/EditorModel.h"
#include "editor/GlobalSwitches.h"
#include "editor/MomentaryButton.h"
#include "editor/MyLookAndFeel.h"
#include "editor/PresetsBar.h"
#include "editor/PressGesture.h"
#include "editor/WriteToAllStrip.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class Grids;

/** The strip along the bottom of the editor. From the left: the global switches, the global
    shuffle, randomise and the external port button, the velocity mode, the resync bar display,
    the write-to-all strip, "Ch", the preset commands and reset.

    The switches, the write-to-all strip and the preset commands are parts of their own; their
    controls sit directly in this panel, so that Tab and screen readers go through the whole
    strip in one reading order. */
class GlobalPanel : public juce::Component, private juce::ChangeListener
{
    // Before the controls, which use them until they go.
    MyLookAndFeel panelLookAndFeel;
    MyLookAndFeel centreLookAndFeel;

public:
    explicit GlobalPanel (LarkspurAudioProcessor& p);
    ~GlobalPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the frame's bar, keeps the preset box on the program applied last and the switch
        texts on their parameters (which the host may automate). */
    void showFrame (const EditorFrame& frame);

    /** The editor's rows, entry 0 the row of grid 4 ... entry 4 the row of grid 0; their Vel
        knobs follow the velocity switch from now on. */
    void setGridRows (const std::array<Grids*, Larkspur::numGrids>& rows);

    /** How many frames the resync display stays red after returning to 1. */
    static constexpr int resyncFlashFrames = 3;

    /** Opens the "Select Midi Port" window. */
    void showMidiPortDialog();

    /** The port, save or delete dialog while one is open, else null. */
    juce::Component* getOpenDialog() const;

    /** Writes a random on/off pattern into the steps of one grid. */
    void randomiseGrid (int grid);
    /** Returns every parameter but inBuiltSynth to its default. */
    void resetParameters();

private:
    LarkspurAudioProcessor& processor;
    const Larkspur::EditorModel model;

public:
    GlobalSwitches switches;
    WriteToAllStrip writeToAll;
    PresetsBar presets;

    juce::TextButton midiPortButton;
    /** "Fill": on while it is held, for the steps whose condition is fill or not fill. */
    MomentaryButton fillButton;
    CustomRoratySlider globalShuffleKnob;
    CustomRoratySlider resyncBarKnob;
    juce::Label barLabel;
    juce::TextButton resetButton;
    juce::Label resyncBarLabel, shuffleLabel;
    /** Element 0 is "Rnd 5" (grid 4) ... element 4 is "Rnd 1" (grid 0). */
    juce::OwnedArray<juce::TextButton> randomButtons;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void addRandomButtons();
    /** The steps of one grid's on/off row, each at value. */
    static Larkspur::SettingEdits stepsOf (int grid, int value = 0);
    void setUpCaptions();
    void setUpKnobs();
    /** Gives every control of the panel's own its accessible title and its tooltip. */
    void describeControls();
    void showBar (const EditorFrame& frame);

    int lastBar = 1;
    int flashFramesLeft = 0;
    // The panel's own generator: the system one is shared with other code, the audio
    // thread included.
    juce::Random random;

    // A press of "Rnd n" or reset holds one gesture on every parameter it sets, from the
    // press to the release; randomButtonPresses follows randomButtons' order.
    juce::OwnedArray<PressGesture> randomButtonPresses;
    std::unique_ptr<PressGesture> resetPress;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    std::unique_ptr<SliderAttachment> resyncBarAttachment;
    std::unique_ptr<SliderAttachment> globalShuffleAttachment;

    // The port dialog deletes itself when dismissed, and the panel closes it when it goes (its
    // OK would otherwise reach a processor the host may have deleted).
    juce::Component::SafePointer<juce::DialogWindow> portDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalPanel)
};
