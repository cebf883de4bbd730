#pragma once

#include "model/ExactlyEqual.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** One step cell of a grid row. It shows and edits the step's three-valued state (off, on,
    chance) and, pressed with Shift, works as a vertical-drag knob for the step's velocity. */
class MultiStateButton : public juce::Button,
                         public juce::AudioProcessorValueTreeState::Listener,
                         private juce::AsyncUpdater
{
public:
    MultiStateButton (LarkspurAudioProcessor& processor, int gridIndex, int stepIndex);
    ~MultiStateButton() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool keyWentDown) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** Dims the step: it starts only after the next resync, so it never plays. */
    void setNeverPlays (bool never);
    bool isNeverPlaying() const noexcept { return neverPlays; }
    /** How much of a never-playing step's colour the satellite's dimming covers. */
    static constexpr float neverPlaysShade = 0.6f;

    /** Shades the step when off: it lies in every other beat of the row (see BeatGroups). */
    void setShaded (bool isShaded);
    bool isShaded() const noexcept { return shaded; }

    /** Called by the parameter state, possibly off the message thread (host automation). */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Binds the button to a parameter: the attachment calls this once it found it. */
    void bindTo (juce::AudioProcessorValueTreeState& state, const juce::String& id);

    int getStepState() const noexcept { return stepState.load(); }
    /** Shows a state at once, without waiting for the parameter to echo it. */
    void setStepState (int newState);

    float getEventAmount() const noexcept { return eventAmount.load(); }

    /** Repaints the step when what it would show (state, velocity shading, chance strokes)
        differs from what it last painted; host automation of the velocities reaches the step
        this way, without repainting steps that did not change. */
    void repaintIfChanged();
    bool isVelocityDrag() const noexcept { return velocityDrag; }
    /** Whether a press (the mouse held down, or Space or Return held on the focused step) keeps
        a change gesture open on the step's state: the click then sets the value inside it. */
    bool isClickGestureOpen() const noexcept { return clickGesture.isOpen(); }
    int getGridIndex() const noexcept { return gridIndex; }
    int getStepIndex() const noexcept { return stepIndex; }

private:
    /** Everything a painted step depends on. */
    struct Look
    {
        int state = -1;
        bool fixedVelocity = false;
        float stepVelocity = 0.0f, gridVelocity = 0.0f, eventAmount = 0.0f;

        bool operator== (const Look& o) const
        {
            return state == o.state && fixedVelocity == o.fixedVelocity &&
                   Larkspur::exactlyEqual (stepVelocity, o.stepVelocity) &&
                   Larkspur::exactlyEqual (gridVelocity, o.gridVelocity) &&
                   Larkspur::exactlyEqual (eventAmount, o.eventAmount);
        }
    };
    Look currentLook() const;

    void paintOutOfReach (juce::Graphics& g) const;
    void handleAsyncUpdate() override;
    void repaintFromAnyThread();
    bool fixedVelocity() const;
    float stepVelocity() const;
    juce::RangedAudioParameter* velocityParameter() const;
    juce::RangedAudioParameter* stateParameter() const;
    void openClickGesture();

    bool velocityDrag = false;
    bool neverPlays = false;
    bool shaded = false;
    juce::String parameterID;
    LarkspurAudioProcessor& processor;
    const int gridIndex;
    const int stepIndex;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    // Written by the parameter listener, which host automation may call on any thread.
    std::atomic<int> stepState{0};
    float lastMouseY = 0.0f;
    Larkspur::GestureScope velocityGesture; // open for the length of a velocity drag
    Larkspur::GestureScope clickGesture;    // open from a press to its release
    std::atomic<float> eventAmount{1.0f};

    // The parameter state's live values, looked up once rather than on every paint.
    std::atomic<float>* velocityValue = nullptr;
    std::atomic<float>* gridVelValue = nullptr;
    std::atomic<float>* fixedVelValue = nullptr;
    Look shownLook; // as last painted, or as a repaint was asked for

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStateButton)
};
