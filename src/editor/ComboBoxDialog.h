#pragma once

#include "editor/EditorLookAndFeel.h"
#include "editor/MyLookAndFeel.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Content of the "Select Midi Port" window: the system's MIDI outputs in a drop-down list,
    the port in use shown first, and an "OK" button that makes the shown device the external
    port. With no device shown, or closing the window any other way, nothing changes. The
    window holds a plain reference to the processor: whoever opens it closes it before the
    processor can go (the global panel does, when the editor closes). */
class ComboBoxDialog : public juce::Component
{
public:
    explicit ComboBoxDialog (LarkspurAudioProcessor& p);
    ~ComboBoxDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Chooses the port the list shows, tells the panels and closes the window. */
    void okClicked();

    /** Opens a fresh dialog as an asynchronous modal window centred on centreAround; the window
        deletes itself when dismissed. */
    static juce::DialogWindow* launch (LarkspurAudioProcessor& p, juce::Component* centreAround);

    /** What the list says when the system has no MIDI output. */
    static const juce::String noPortsText;

    // The dialog's own look, which the "OK" button takes: the editor's, so that it shows the
    // keyboard focus as the editor's buttons do.
    EditorLookAndFeel contentLookAndFeel;
    MyLookAndFeel dialogLookAndFeel;
    juce::ComboBox portBox;
    juce::TextButton okButton;

private:
    LarkspurAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxDialog)
};
