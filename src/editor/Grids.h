#pragma once

#include "editor/CustomRoratySlider.h"
#include "editor/DirectionBox.h"
#include "editor/EditorFrame.h"
#include "editor/EditorModel.h"
#include "editor/GestureButtonAttachment.h"
#include "editor/LaneCell.h"
#include "editor/LaneCellBinding.h"
#include "editor/LaneView.h"
#include "editor/MultiStateButton.h"
#include "editor/MyLookAndFeel.h"
#include "editor/StepBinding.h"
#include "editor/TitledComboBox.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

class SubGrids;

/** The editor row of one grid: its number, the mute and note/solo buttons, the octave slider,
    the 32 step buttons over the sub-grid strip (in a lane view, a lane cell in each step's
    place), the direction box, and the knobs and boxes of the grid's settings. The step buttons
    are spaced by the steps' shuffled lengths. It has no timer: the editor
    hands it each frame, and it repaints only what changed.

    Child controls carry component IDs named after their members ("routeBox", "noteButton"...),
    so that the layout can be checked from outside. */
class Grids : public juce::Component,
              private juce::AudioProcessorValueTreeState::Listener,
              private juce::ChangeListener
{
public:
    Grids (LarkspurAudioProcessor& processor, int gridIndex);
    ~Grids() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows the engine's state of this frame: the note name, the lamp, the solo, the channel
        box, the layout when the step lengths changed, and the strip's moving parts. */
    void showFrame (const EditorFrame& frame);

    /** Shows a note number on the note button (-1: blank in the default colour): light green
        while a finger holds its key, orange (the Latch switch's colour) while only Latch
        holds it. */
    void setMidiName (int note, bool latched = false);
    /** The name the editor gives a note number: "C5" for 60, "C0" for 0 (the render tool and
        the standalone keyboard use the same names). */
    static juce::String noteName (int note);

    int getGridIndex() const noexcept { return gridIndex; }
    /** The number of steps the row shows, as set on its step-count knob. */
    int getStepCount() const;
    MultiStateButton* getStepButton (int step) const { return stepButtons[step]; }
    /** Whether the Chan box shows that keys on its channel are being ignored. */
    bool showsIgnoredKeys() const noexcept { return showsIgnoredInput; }
    SubGrids& getSubGrid() const { return *subGrid; }

    /** What the step cells show and edit: in the Gate view the step buttons, in the others a
        lane cell over each step's place. */
    void setLaneView (LaneView::Id view);
    LaneView::Id getLaneView() const noexcept { return laneView; }
    LaneCell* getLaneCell (int step) const { return laneCells[step]; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void addControls();
    void styleLabelAndButtons();
    void styleKnobsAndBoxes();
    void addSteps();
    void attachControls();
    void nameControls();
    void layoutRow();
    /** Gives every control its accessible title and its tooltip. */
    void describeControls();
    /** The order Tab goes through the row's controls. */
    void setFocusOrder();
    void updateChannelBox();
    /** Shows the lanes as they are now (read again when they changed anywhere), and in the
        Velocity view the steps' velocities. */
    void showLanes (bool lanesChanged);
    /** Marks the Chan box while keys held on its channel are ignored. */
    void showIgnoredInput (unsigned ignoredChannels);
    juce::Rectangle<int> lampArea() const;
    /** 0: drawn as usual, 1: this grid is soloed (black), 2: another grid is soloed. */
    int soloLook (int soloGrid) const;

    // Set by parameter listeners on any thread, consumed by the next frame on the message thread.
    std::atomic<bool> needsLayout{false};
    MyLookAndFeel rowLookAndFeel;
    MyLookAndFeel centreLookAndFeel;
    LarkspurAudioProcessor& processor;
    const Larkspur::EditorModel model;
    juce::OwnedArray<MultiStateButton> stepButtons;
    CustomRoratySlider gridNumKnob;

public:
    /** The global panel enables and disables it when fixed velocities are switched. */
    CustomRoratySlider velKnob;

private:
    CustomRoratySlider eventKnob, shuffleKnob, delayKnob;
    TitledComboBox speedBox, durBox;
    TitledComboBox routeBox;
    DirectionBox directionBox;
    juce::TextButton muteButton;
    juce::TextButton noteButton;
    juce::Slider octaveSlider;
    juce::Label gridLabel;
    std::unique_ptr<SubGrids> subGrid;
    const int gridIndex;
    juce::RangedAudioParameter* channelSwitch = nullptr;
    juce::RangedAudioParameter* routeParameter = nullptr; // the channel this grid sends on
    juce::OwnedArray<StepBinding> stepBindings; // the cells' one route to their parameters
    juce::OwnedArray<LaneCell> laneCells;       // over the step buttons' places in lane views
    juce::OwnedArray<LaneCellBinding> laneBindings;
    LaneView::Id laneView = LaneView::gate;
    // The lanes shown, and the processor's count of lane changes they were read at.
    Larkspur::StepLanes shownLanes;
    unsigned shownLanesChanges = 0;
    // The engine's state this row last showed; the steps are laid out with its lengths. The
    // engine publishes new lengths only with its next block, which may come after the change
    // that triggered a layout, so a frame with other lengths lays the row out again.
    EditorFrame::Grid shown;
    int shownSolo = -1;
    bool showsIgnoredInput = false;
    // What the ignored-input sign was last worked out from: only a change makes it anew.
    unsigned shownIgnoredChannels = 0;
    int shownChannel = -1;

    std::unique_ptr<GestureButtonAttachment> muteAttachment; // a press is one host gesture
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    std::unique_ptr<ComboBoxAttachment> speedAttachment, durAttachment, routeAttachment,
        directionAttachment;
    std::unique_ptr<SliderAttachment> gridNumAttachment, velAttachment, eventAttachment,
        shuffleAttachment, delayAttachment, octaveAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Grids)
};
