#pragma once

#include "model/Settings.h"
#include "plugin/PluginProcessor.h"
#include "plugin/UserEdit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace Larkspur
{
/** A lane edit held open: see EditorModel::beginLaneEdit. Ends when it is destroyed. */
class LaneEditScope
{
public:
    LaneEditScope() = default;
    explicit LaneEditScope (std::function<void()> endEdit);
    ~LaneEditScope();
    LaneEditScope (LaneEditScope&& other) noexcept;
    LaneEditScope& operator= (LaneEditScope&& other) noexcept;
    /** Ends the edit now rather than at destruction. */
    void end();
    bool isOpen() const { return onEnd != nullptr; }

private:
    std::function<void()> onEnd;
    JUCE_DECLARE_NON_COPYABLE (LaneEditScope)
};

/** The editor's one way to read and change the settings of its processor. A read is a
    parameter's plain value; a change is a set of edits, made as one host gesture (the editor's
    history keeps each gesture as one undo step), after which the grid rows refresh their
    layout. Cheap to make: it holds only the processor. */
class EditorModel
{
public:
    explicit EditorModel (LarkspurAudioProcessor& processor);

    /** A parameter's plain value by stem (StemIndex), grid and step (-1 where its scope has
        none). */
    int valueOf (int stem, int grid = -1, int step = -1) const;
    int operator[] (const ParameterRef& ref) const;
    /** Every parameter's value and the steps' lanes now (the other settings that are not
        parameters at their defaults). */
    Settings settings() const;

    /** Sets every edit's parameter inside one change gesture (or inside the gesture the caller
        holds open on them), then tells the rows to refresh. */
    void apply (const SettingEdits& edits, bool insideOpenGesture = false) const;
    /** A gesture held open on the edits' parameters, for a control dragged through many
        values or pressed until its release. */
    GestureScope beginGesture (const SettingEdits& edits) const;
    /** The parameters the edits set. */
    std::vector<juce::RangedAudioParameter*> parametersOf (const SettingEdits& edits) const;

    /** The steps' lanes now (not host parameters: they live beside them in the settings). */
    StepLanes lanes() const;
    int laneValue (Lane::Id lane, int grid, int step) const;
    /** Sets the parameter edits and the lanes to lanesAfter as one user edit: one host gesture
        on the parameters (or inside the one the caller holds open on them), one undo step for
        both, then the rows refresh. */
    void apply (const SettingEdits& edits, const StepLanes& lanesAfter,
                bool insideOpenGesture = false) const;
    /** Sets one step's lane value (limited to the lane's range) as one undo step, or as part
        of the lane edit a LaneEditScope holds open. */
    void setLaneValue (Lane::Id lane, int grid, int step, int value) const;
    /** Holds one lane edit open for as long as it lives (a drag from mouse-down to mouse-up):
        every lane change made meanwhile is one undo step. */
    LaneEditScope beginLaneEdit() const;

    /** The grid setting of stem, at value in every grid. */
    static SettingEdits inEveryGrid (int stem, int value);
    /** Every parameter a reset sets back, at its default: all but the ones a reset keeps (the
        built-in synth, which a reset should neither silence nor wake). */
    static SettingEdits defaults();

private:
    LarkspurAudioProcessor& processor;
};
} // namespace Larkspur
