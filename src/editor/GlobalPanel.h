#pragma once

#include "editor/CustomRoratySlider.h"
#include "editor/EditorFrame.h"
#include "editor/MyLookAndFeel.h"
#include "editor/PresetBox.h"
#include "editor/TitledComboBox.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class Grids;

/** The strip along the bottom of the editor: controls that write one value into all five
    grids, the global switches, the resync bar display, randomise and reset, the external port
    button and the preset commands. Its dialogs open centred on the editor and close with it. */
class GlobalPanel : public juce::Component, private juce::ChangeListener
{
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
    void setGridRows (const std::array<Grids*, 5>& rows);

    /** The velocity switch's text: "In Vel" when the keys' velocities play, else "Fixed Vel". */
    static juce::String velocityModeText (bool inputVelocity);
    /** How many frames the resync display stays red after returning to 1. */
    static constexpr int resyncFlashFrames = 3;

    /** Asks for a name and stores the current settings as a new program (Save and Delete write
        the preset file on a background thread; the panel shows their outcome when they are
        done). */
    void showSavePresetDialog();
    /** What the save dialog does once dismissed; result 0 means cancelled. */
    void saveDialogFinished (int result, const juce::String& name);

    /** Asks whether to delete the program the preset box shows. */
    void deletePresetMenu();
    /** What the delete confirmation does once answered; result 1 means "Yes". */
    void deleteDialogFinished (int result);

    /** Opens the "Select Midi Port" window. */
    void showMidiPortDialog();

    /** The port, save or delete dialog while one is open, else null. */
    juce::Component* getOpenDialog() const;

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

    /** Gives every control its accessible title and its tooltip. */
    void describeControls();
    void refillPresetBox();
    /** The program to show: the current one once a program was applied here, else none. */
    int programToShow();
    void selectCurrentProgramInBox();
    void applyProgram (int program);
    void reportPresetOutcome (const ProgramLibrary::Outcome& outcome);
    /** What a background save or delete tells the panel once done. */
    ProgramLibrary::Reply presetWrittenReply();
    void updateVelButton();
    void updateSortedButton();
    /** The component dialogs centre on: the editor, or the panel on its own. */
    juce::Component* dialogOwner();
    /** Shows an alert window modally, centred on the editor, and remembers it until it goes. */
    void openAlert (std::unique_ptr<juce::AlertWindow> window,
                    std::function<void (juce::AlertWindow&, int)> finished);
    void closeDialogs();
    /** Gives field the keyboard focus once its window has it (a second at most). */
    void focusWhenShown (juce::Component* field, int triesLeft = 20);

    int lastBar = 1;
    int flashFramesLeft = 0;
    Larkspur::GestureScope writeAllDrag; // open while a write-to-all knob is dragged
    int writeAllDragStem = -1;
    MyLookAndFeel panelLookAndFeel;
    MyLookAndFeel centreLookAndFeel;
    LarkspurAudioProcessor& processor;
    MyLookAndFeel dialogLookAndFeel;
    // The panel's own generator: the system one is shared with other code, the audio
    // thread included.
    juce::Random random;

public:
    CustomRoratySlider gridNumKnob, velKnob, eventKnob, shuffleKnob, delayKnob;
    TitledComboBox speedBox, durBox;
    PresetBox presetBox;
    juce::TextButton midiPortButton;
    CustomRoratySlider globalShuffleKnob;
    CustomRoratySlider resyncBarKnob;
    juce::Label barLabel;
    juce::TextButton resetButton;
    juce::TextButton velButton{"VelButton"};
    juce::TextButton inBuiltSynthButton;
    juce::TextButton sortedButton;
    juce::TextButton latchButton, freeRunButton;
    juce::TextButton channelButton;
    juce::Label titleLabel, resyncBarLabel, shuffleLabel;

private:
    /** The knobs that set a parameter in all five grids, with the parameter's stem. */
    std::array<std::pair<CustomRoratySlider*, int>, 5> writeToAllKnobs();
    void setUpWriteToAllKnobs();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    std::unique_ptr<SliderAttachment> resyncBarAttachment;
    std::unique_ptr<ButtonAttachment> velModeAttachment;
    std::unique_ptr<ButtonAttachment> inBuiltSynthAttachment;
    std::unique_ptr<ButtonAttachment> sortedAttachment;
    std::unique_ptr<ButtonAttachment> latchAttachment, freeRunAttachment;
    std::unique_ptr<SliderAttachment> globalShuffleAttachment;
    std::unique_ptr<ButtonAttachment> channelAttachment;

public:
    juce::TextButton saveButton, deleteButton;
    /** Element 0 is "Rnd 5" (grid 4) ... element 4 is "Rnd 1" (grid 0). */
    juce::OwnedArray<juce::TextButton> randomButtons;

private:
    // The open dialogs; each deletes itself when dismissed, and the panel closes them when it
    // goes (the port dialog's OK would otherwise reach a processor the host may have deleted).
    juce::Component::SafePointer<juce::AlertWindow> alertWindow;
    juce::Component::SafePointer<juce::DialogWindow> portDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalPanel)
};
