#pragma once

#include "editor/CustomRoratySlider.h"
#include "editor/MyLookAndFeel.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class Grids;

/** The strip along the bottom of the editor: controls that write one value into all five
    grids, the global switches, the resync bar display, randomise and reset, the external port
    button and the preset commands. */
class GlobalPanel : public juce::Component, public juce::Timer, private juce::ChangeListener
{
public:
    explicit GlobalPanel (LarkspurAudioProcessor& p);
    ~GlobalPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    /** Polls the transport for the bar display and keeps the preset box on the current program. */
    void timerCallback() override;

    /** Asks for a name and stores the current settings as a new program. */
    void showSavePresetDialog();
    /** What the save dialog does once dismissed; result 0 means cancelled. */
    void saveDialogFinished (int result, const juce::String& name);

    /** Asks whether to delete the program the preset box shows. */
    void deletePresetMenu();
    /** What the delete confirmation does once answered; result 1 means "Yes". */
    void deleteDialogFinished (int result);

    /** Opens the "Select Midi Port" window. */
    void showMidiPortDialog();

    /** Writes a random on/off pattern into the steps of one grid. */
    void randomiseGrid (int grid);
    /** Returns every parameter but inBuiltSynth to its default. */
    void resetParameters();

    /** Tells the user about a failure; replaceable so that it can be observed. */
    std::function<void (const juce::String& title, const juce::String& message)> showFailure;

    /** The editor's rows: entry 0 is the row of grid 4 ... entry 4 the row of grid 0. */
    std::array<Grids*, 5> gridRows{};

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void refillPresetBox();
    void selectCurrentProgramInBox();
    void reportPresetOutcome (const ProgramBank::Outcome& outcome);
    void updateVelButton();

    int lastBar = 1;
    Larkspur::GestureScope writeAllDrag; // open while a write-to-all knob is dragged
    int writeAllDragStem = -1;
    MyLookAndFeel panelLookAndFeel;
    MyLookAndFeel centreLookAndFeel;
    LarkspurAudioProcessor& processor;
    juce::Component dialogAnchor;
    // The panel's own generator: the system one is shared with other code, the audio
    // thread included.
    juce::Random random;

public:
    CustomRoratySlider gridNumKnob, velKnob, eventKnob, shuffleKnob, delayKnob;
    juce::ComboBox speedBox, durBox;
    juce::ComboBox presetBox;
    juce::TextButton midiPortButton;
    CustomRoratySlider globalShuffleKnob;
    CustomRoratySlider resyncBarKnob;
    juce::Label barLabel;
    juce::TextButton resetButton;
    juce::TextButton velButton{"VelButton"};
    juce::TextButton inBuiltSynthButton;
    juce::TextButton sortedButton;
    juce::TextButton channelButton;
    juce::Label titleLabel, resyncBarLabel, shuffleLabel;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<SliderAttachment> resyncBarAttachment;
    std::unique_ptr<ButtonAttachment> velModeAttachment;
    std::unique_ptr<ButtonAttachment> inBuiltSynthAttachment;
    std::unique_ptr<ButtonAttachment> sortedAttachment;
    std::unique_ptr<SliderAttachment> globalShuffleAttachment;
    std::unique_ptr<ButtonAttachment> channelAttachment;

public:
    juce::TextButton saveButton, deleteButton;
    /** Element 0 is "Rnd 5" (grid 4) ... element 4 is "Rnd 1" (grid 0). */
    juce::OwnedArray<juce::TextButton> randomButtons;

private:
    // The open save dialog; it deletes itself when dismissed.
    juce::AlertWindow* addPresetWindow = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalPanel)
};
