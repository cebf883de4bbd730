#pragma once

#include "editor/MultiStateButton.h"
#include "plugin/UserEdit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Binds a step cell to its parameters: the only listener of the parameters a cell shows (the
    step's state and velocity, the row's velocity and chance, the velocity mode), and the one
    route by which their values reach the cell. A click sets the parameter only; the
    parameter's notice shows it at once when it comes on the message thread (a click, a knob),
    and with the editor's next frame when it comes from another (host automation, which may
    come on the audio thread, where nothing may be posted). A click cycles off -> on (or, with
    Ctrl, off -> chance) and any other state back to off. */
class StepBinding final : private juce::Button::Listener,
                          private juce::AudioProcessorValueTreeState::Listener,
                          private MultiStateButton::Edits
{
public:
    /** Binds cell to the step whose state parameter is stateParameterID; an identifier
        without a parameter leaves the cell unbound (a click changes nothing). */
    StepBinding (juce::AudioProcessorValueTreeState& state, const juce::String& stateParameterID,
                 MultiStateButton& cell);
    ~StepBinding() override;

    /** The state a click leads to from current, with or without Ctrl held. */
    static int nextState (int current, bool ctrlHeld);

    /** Shows what changed on another thread since the last frame (message thread). */
    void showPendingChange();

private:
    void buttonClicked (juce::Button* button) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void show();
    float plainValueOf (const juce::RangedAudioParameter* param) const;

    void pressStarted() override;
    void pressEnded() override;
    bool isPressHeld() const override { return clickGesture.isOpen(); }
    void velocityDragStarted() override;
    void velocityDragged (float velocity) override;
    void velocityDragEnded() override;

    juce::AudioProcessorValueTreeState& valueTreeState;
    MultiStateButton& cell;
    juce::RangedAudioParameter* stateParameter = nullptr;
    juce::RangedAudioParameter* velocityParameter = nullptr;
    juce::RangedAudioParameter* gridVelocityParameter = nullptr;
    juce::RangedAudioParameter* eventParameter = nullptr;
    juce::RangedAudioParameter* fixedVelocityParameter = nullptr;
    std::array<juce::String, 5> listenedIds;
    std::atomic<bool> changedElsewhere{false};
    Larkspur::GestureScope clickGesture;    // open from a press to its release
    Larkspur::GestureScope velocityGesture; // open for the length of a velocity drag

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepBinding)
};
