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
    Undo and redo set those values back, again inside one gesture, so hosts record them. */
class EditHistory final : private juce::AudioProcessorParameter::Listener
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
    struct Step
    {
        Larkspur::SettingEdits before, after; // the same parameters, in the same order
    };

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool gestureIsStarting) override;
    void openEdit();
    void closeEdit();
    void apply (const Step& step, bool forwards);

    const Larkspur::EditorModel model;
    const LarkspurAudioProcessor& processor; // whose scene hand-offs are no edits
    const int maxSteps;
    juce::Array<juce::AudioProcessorParameter*> parameters;
    Larkspur::Settings valuesBefore;
    std::vector<int> gestureDepth; // open gestures per parameter
    std::vector<bool> inEdit;      // the parameter was in a gesture during this edit
    int openGestures = 0;
    bool applying = false;
    std::deque<Step> undoSteps, redoSteps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditHistory)
};
