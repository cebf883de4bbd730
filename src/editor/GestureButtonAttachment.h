#pragma once

#include "editor/PressGesture.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Keeps a toggle button and an on/off parameter in step, as the framework's button attachment
    does, but the button switches as the mouse presses it and the value lies inside a gesture
    that lasts from the press to the release (see PressGesture). A click without a press (a key, a
   screen reader) is a gesture of its own. The button is clicked when the parameter changes, so that
   texts that follow the switch follow host automation too. */
class GestureButtonAttachment final : private juce::Button::Listener
{
public:
    GestureButtonAttachment (juce::AudioProcessorValueTreeState& state,
                             const juce::String& parameterID, juce::Button& button);
    ~GestureButtonAttachment() override;

private:
    void buttonClicked (juce::Button*) override;
    void show (float value);

    juce::Button& button;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> fromParameter;
    std::unique_ptr<PressGesture> press;
    bool showing = false;

    JUCE_DECLARE_NON_COPYABLE (GestureButtonAttachment)
};
