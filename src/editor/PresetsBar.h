#pragma once

#include "editor/MyLookAndFeel.h"
#include "editor/PresetBox.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The preset commands: the box of stored presets, "Save" (asking for a name) and "Delete"
    (asking first). The box shows the program applied last, and none until one was applied.
    Its dialogs open centred on the editor and close with this bar.

    The controls are children of the panel given, not of a component of their own, so that Tab
    and screen readers go through the panel's controls in one reading order. */
class PresetsBar
{
    // Before the controls, which use them until they go.
    MyLookAndFeel boxLookAndFeel;
    MyLookAndFeel dialogLookAndFeel;

public:
    PresetsBar (LarkspurAudioProcessor& processor, juce::Component& panel);
    ~PresetsBar();

    /** Places "Save" and "Delete" in a column at the left of area, the box at its right. */
    void layOut (juce::Rectangle<int> area);

    /** Keeps the box on the program applied last, which the host may change at any time. */
    void showCurrentProgram();

    /** Asks for a name and stores the current settings as a new program (Save and Delete write
        the preset file on a background thread; the bar shows their outcome when they are
        done). */
    void showSavePresetDialog();
    /** What the save dialog does once dismissed; result 0 means cancelled. */
    void saveDialogFinished (int result, const juce::String& name);

    /** Asks whether to delete the program the preset box shows. */
    void deletePresetMenu();
    /** What the delete confirmation does once answered; result 1 means "Yes". */
    void deleteDialogFinished (int result);

    /** The save or delete dialog while one is open, else null. */
    juce::Component* getOpenDialog() const;

    /** Tells the user about a failure; replaceable so that it can be observed. */
    std::function<void (const juce::String& title, const juce::String& message)> showFailure;

    PresetBox presetBox;
    juce::TextButton saveButton, deleteButton;

private:
    void describeControls();
    void reportLoadProblem();
    void refillPresetBox();
    /** The program to show: the current one once a program was applied here, else none. */
    int programToShow();
    void applyProgram (int program);
    void reportPresetOutcome (const ProgramLibrary::Outcome& outcome);
    /** What a background save tells the bar once done. */
    ProgramLibrary::Reply presetSavedReply (const LarkspurProgram& saved);
    /** What a background delete tells the bar once done. */
    ProgramLibrary::Reply presetDeletedReply();
    /** Shows an alert window modally, centred on the editor, and remembers it until it goes. */
    void openAlert (std::unique_ptr<juce::AlertWindow> window,
                    std::function<void (juce::AlertWindow&, int)> finished);
    /** Gives field the keyboard focus once its window has it (a second at most). */
    void focusWhenShown (juce::Component* field, int triesLeft = 20);

    LarkspurAudioProcessor& processor;
    juce::Component& panel;

    // The open dialog; it deletes itself when dismissed, and the bar closes it when it goes.
    juce::Component::SafePointer<juce::AlertWindow> alertWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetsBar)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsBar)
};
