#pragma once

#include "plugin/UserEdit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The change gesture of a press on a control that sets parameters as it is pressed (a button
    triggered on mouse-down): opened by the click the press makes, held until the release. A
    host recording automation in touch mode writes only while a gesture is open, and needs the
    new value while it is, so the value comes at the press and the gesture ends at the release,
    however long the press lasts.

    The click asks holdUntilRelease() first: true when the mouse holds the control down, and the
    gesture is then open and the click sets its values without a gesture of its own. A click
    with no press (a key, a screen reader) makes its own gesture around its values. */
class PressGesture final : private juce::MouseListener
{
public:
    PressGesture (juce::Component& control, std::vector<juce::RangedAudioParameter*> parameters);
    ~PressGesture() override;

    /** Opens the gesture while the mouse is pressed on the control; false when it is not. */
    bool holdUntilRelease();
    bool isOpen() const noexcept { return gesture.isOpen(); }

private:
    void mouseUp (const juce::MouseEvent& e) override;

    juce::Component& control;
    const std::vector<juce::RangedAudioParameter*> parameters;
    Larkspur::GestureScope gesture;

    JUCE_DECLARE_NON_COPYABLE (PressGesture)
};
