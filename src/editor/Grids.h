#pragma once

#include "editor/CustomRoratySlider.h"
#include "editor/MultiStateButton.h"
#include "editor/MultiStateButtonAttachment.h"
#include "editor/MyLookAndFeel.h"
#include "engine/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class SubGrids;

/** The editor row of one grid: its number, the note/solo button, the octave slider, the 32
    step buttons over the sub-grid strip, and the knobs and boxes of the grid's settings.
    The step buttons are spaced by the steps' shuffled lengths.

    Child controls carry component IDs named after their members ("routeBox", "noteButton"...),
    so that the layout can be checked from outside. */
class Grids : public juce::Component,
              public juce::Timer,
              private juce::AudioProcessorValueTreeState::Listener,
              private juce::ChangeListener
{
public:
    Grids (LarkspurAudioProcessor& processor, int gridIndex);
    ~Grids() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** Shows a note number on the note button (-1: blank in the default colour). */
    void setMidiName (int note);

    int getGridIndex() const noexcept { return gridIndex; }
    /** The number of steps the row shows, as set on its step-count knob. */
    int getStepCount() const;
    MultiStateButton* getStepButton (int step) const { return stepButtons[step]; }
    SubGrids& getSubGrid() const { return *subGrid; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void layoutRow();
    /** The engine's step geometry of this grid: step lengths, nominal step and note length. */
    std::array<int, Larkspur::numSteps + 2> readGeometry() const;
    float parameterValue (const juce::String& id) const;

    // Set by parameter listeners on any thread, consumed by the timer on the message thread.
    std::atomic<bool> needsLayout{false};
    MyLookAndFeel rowLookAndFeel;
    MyLookAndFeel centreLookAndFeel;
    LarkspurAudioProcessor& processor;
    juce::OwnedArray<MultiStateButton> stepButtons;
    CustomRoratySlider gridNumKnob;

public:
    /** The global panel enables and disables it when fixed velocities are switched. */
    CustomRoratySlider velKnob;

private:
    CustomRoratySlider eventKnob, shuffleKnob, delayKnob;
    juce::ComboBox speedBox, durBox;
    juce::ComboBox routeBox;
    juce::TextButton noteButton;
    juce::Slider octaveSlider;
    juce::Label gridLabel;
    std::unique_ptr<SubGrids> subGrid;
    int lastShownStep = 0;
    const int gridIndex;
    int lastNote = -1;
    juce::OwnedArray<MultiStateButtonAttachment> stepAttachments;
    // The geometry the step buttons were last laid out with. The engine publishes new lengths
    // only with its next block, which may come after the change that triggered a layout.
    std::array<int, Larkspur::numSteps + 2> laidOutGeometry{};

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    std::unique_ptr<ComboBoxAttachment> speedAttachment, durAttachment, routeAttachment;
    std::unique_ptr<SliderAttachment> gridNumAttachment, velAttachment, eventAttachment,
        shuffleAttachment, delayAttachment, octaveAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Grids)
};
