#pragma once

#include "editor/MyLookAndFeel.h"
#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Content of the "Select Midi Port" window: the system's MIDI outputs in a drop-down list and
    an "OK" button that makes the shown device the external port. Closing the window any other
    way changes nothing. */
class ComboBoxDialog : public juce::Component
{
public:
    explicit ComboBoxDialog (LarkspurAudioProcessor& p);
    ~ComboBoxDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Chooses the port the list shows, tells the panels and closes the window. */
    void okClicked();

    /** Opens a fresh dialog as an asynchronous modal window centred on centreAround. */
    static juce::DialogWindow* launch (LarkspurAudioProcessor& p, juce::Component* centreAround);

    MyLookAndFeel dialogLookAndFeel;
    juce::ComboBox portBox;
    juce::TextButton okButton;

private:
    LarkspurAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxDialog)
};
