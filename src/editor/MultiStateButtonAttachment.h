#pragma once

#include "editor/MultiStateButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Binds a MultiStateButton to its three-valued step parameter, in the manner of the
    framework's two-state button attachment. A click cycles off -> on (or, with Ctrl, off ->
    chance) and any other state back to off. */
class MultiStateButtonAttachment : public juce::Button::Listener
{
public:
    MultiStateButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                const juce::String& parameterID, MultiStateButton& button);
    ~MultiStateButtonAttachment() override;

    void buttonClicked (juce::Button* button) override;

    /** The state a click leads to from current, with or without Ctrl held. */
    static int nextState (int current, bool ctrlHeld);

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::String parameterID;
    MultiStateButton& button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStateButtonAttachment)
};
