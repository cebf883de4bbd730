#pragma once

#include "plugin/UserEdit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** A button that holds an on/off parameter on only while it is held: the mouse pressed on it,
    or Space or Return held while it has the keyboard focus. The press sets the parameter on
    inside a gesture that stays open until the release, which sets it off and closes it, so a
    host recording automation sees one move. Whatever ends the hold early (the focus leaving
    while a key holds it, the button going away with the editor) releases it: the parameter is
    never left on. It is drawn on while the parameter is on, from wherever that came. */
class MomentaryButton final : public juce::TextButton
{
public:
    MomentaryButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~MomentaryButton() override;

    /** Shows the parameter's state (once a frame: host automation may set it too). */
    void showParameter();
    bool isHeld() const noexcept { return heldByMouse || heldByKey; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool keyWentDown) override;
    void focusLost (FocusChangeType cause) override;
    void visibilityChanged() override;

private:
    void holdChanged (bool wasHeld);
    void releaseAll();

    juce::RangedAudioParameter* parameter = nullptr;
    Larkspur::GestureScope gesture;
    bool heldByMouse = false, heldByKey = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MomentaryButton)
};
