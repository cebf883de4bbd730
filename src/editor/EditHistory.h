#pragma once

#include "editor/EditorModel.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <functional>
#include <vector>

/** The editor's undo history. Every edit made in the editor reaches the parameters inside a
    change gesture (a click, a drag, a bulk write, a program load), while host automation and
    state restores set values without one. So the history watches gestures rather than
    values: when the first gesture opens it notes every value, and when the last one closes it
    keeps, as one step, the values that changed among the parameters that were in a gesture.
    The steps' lanes are no parameters: the editor raises a user edit around its changes of
    them, which counts as one more gesture, and whatever lanes changed while any was open
    (a program load sets them inside its parameters' gesture) belong to the same step.
    Undo and redo set those values back, again inside one gesture, so hosts record them. */
class EditHistory final : private juce::AudioProcessorParameter::Listener,
                          private Larkspur::UserEditNotices::Listener
{
public:
    explicit EditHistory (LarkspurAudioProcessor& processor, int maxSteps = defaultMaxSteps);
    ~EditHistory() override;

    bool canUndo() const { return !undoSteps.empty(); }
    bool canRedo() const { return !redoSteps.empty(); }
    int getNumUndoSteps() const { return (int)undoSteps.size(); }
    int getNumRedoSteps() const { return (int)redoSteps.size(); }

    /** Sets the values of the newest step back; false when there is none. */
    bool undo();
    /** Sets the values of the step undone last again; false when there is none. */
    bool redo();
    void clear();

    /** Called on the message thread after the history changed (to enable menu items). */
    std::function<void()> onChange;

    static constexpr int defaultMaxSteps = 100;

private:
    /** One step's lanes that changed: only those are set back, so an undo leaves the lanes a
        state restore brought in since as they are. */
    struct LaneChange
    {
        int grid = 0, step = 0;
        Larkspur::StepLane before, after;
    };

    struct Step
    {
        Larkspur::SettingEdits before, after; // the same parameters, in the same order
        std::vector<LaneChange> lanes;

        bool isEmpty() const { return after.empty() && lanes.empty(); }
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool gestureIsStarting) override;
    void userEditStarted() override;
    void userEditEnded() override;
    static bool isEditorsThread();
    void gestureStarted();
    void gestureEnded();
    void openEdit();
    void closeEdit();
    static std::vector<LaneChange> laneChanges (const Larkspur::StepLanes& before,
                                                const Larkspur::StepLanes& after);
    void apply (const Step& step, bool forwards);

    LarkspurAudioProcessor& processor;
    const Larkspur::EditorModel model;
    const int maxSteps;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    Larkspur::Settings valuesBefore;
    std::vector<int> gestureDepth; // open gestures per parameter
    std::vector<bool> inEdit;      // the parameter was in a gesture during this edit
    int openGestures = 0;
    int openUserEdits = 0; // lane edits, which have no parameter's gesture
    bool applying = false;
    std::deque<Step> undoSteps, redoSteps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditHistory)
};
