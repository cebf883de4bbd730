#include "editor/EditHistory.h"

#include <algorithm>

EditHistory::EditHistory (LarkspurAudioProcessor& p, int maxStepsToKeep)
    : processor (p)
    , model (p)
    , maxSteps (juce::jmax (1, maxStepsToKeep))
    , parameters (static_cast<juce::AudioProcessor&> (p).getParameters())
{
    const auto n = (size_t)parameters.size();
    gestureDepth.resize (n);
    inEdit.resize (n);
    for (auto* param : parameters)
        param->addListener (this);
    processor.userEdits.addListener (this);
}

EditHistory::~EditHistory()
{
    processor.userEdits.removeListener (this);
    for (auto* param : parameters)
        param->removeListener (this);
}

bool EditHistory::isEditorsThread()
{
    // Hosts do not open gestures, and the editor works on the message thread only; anything
    // else (a host's own thread changing programs) is not an edit of this editor.
    return juce::MessageManager::existsAndIsCurrentThread();
}

void EditHistory::parameterGestureChanged (int index, bool gestureIsStarting)
{
    // Nor is the gesture that brings the parameters to a scene the engine switched to.
    if (applying || !isEditorsThread() || index < 0 || index >= parameters.size() ||
        processor.getScenes().isHandingOff())
        return;

    auto& depth = gestureDepth[(size_t)index];
    if (gestureIsStarting)
    {
        gestureStarted();
        ++depth;
        inEdit[(size_t)index] = true;
    }
    else if (depth > 0)
    {
        --depth;
        gestureEnded();
    }
}

void EditHistory::userEditStarted()
{
    if (applying || !isEditorsThread())
        return;
    gestureStarted();
    ++openUserEdits;
}

void EditHistory::userEditEnded()
{
    // One that opened before this history existed has nothing noted to compare with.
    if (applying || !isEditorsThread() || openUserEdits == 0)
        return;
    --openUserEdits;
    gestureEnded();
}

void EditHistory::gestureStarted()
{
    if (openGestures++ == 0)
        openEdit();
}

void EditHistory::gestureEnded()
{
    if (--openGestures == 0)
        closeEdit();
}

void EditHistory::openEdit()
{
    valuesBefore = model.settings();
    std::fill (inEdit.begin(), inEdit.end(), false);
}

void EditHistory::closeEdit()
{
    Step step;
    const auto valuesAfter = model.settings();
    for (const auto& edit : valuesBefore.editsTo (valuesAfter))
        if (juce::isPositiveAndBelow (edit.index, (int)inEdit.size()) && inEdit[(size_t)edit.index])
        {
            step.before.push_back ({edit.index, valuesBefore.values[(size_t)edit.index]});
            step.after.push_back (edit);
        }
    // Only the editor's edits and what ran inside their gestures change the lanes on this
    // thread (a restore or automation never opens one), so every lane that changed meanwhile
    // is part of the edit.
    step.lanes = laneChanges (valuesBefore.lanes, valuesAfter.lanes);
    if (step.isEmpty())
        return; // a click that changed nothing is no step

    undoSteps.push_back (std::move (step));
    while ((int)undoSteps.size() > maxSteps)
        undoSteps.pop_front();
    redoSteps.clear();
    if (onChange)
        onChange();
}

std::vector<EditHistory::LaneChange> EditHistory::laneChanges (const Larkspur::StepLanes& before,
                                                               const Larkspur::StepLanes& after)
{
    std::vector<LaneChange> changes;
    for (int g = 0; g < Larkspur::numGrids; ++g)
        for (int s = 0; s < Larkspur::numSteps; ++s)
            if (before.at (g, s) != after.at (g, s))
                changes.push_back ({g, s, before.at (g, s), after.at (g, s)});
    return changes;
}

void EditHistory::apply (const Step& step, bool forwards)
{
    const juce::ScopedValueSetter<bool> notRecorded (applying, true);
    const auto& edits = forwards ? step.after : step.before;
    if (step.lanes.empty())
    {
        model.apply (edits); // one edit for the host, too
        return;
    }
    auto lanes = model.lanes();
    for (const auto& change : step.lanes)
        lanes.at (change.grid, change.step) = forwards ? change.after : change.before;
    model.apply (edits, lanes);
}

bool EditHistory::undo()
{
    // During an open gesture the snapshot is still in use, and values written now would be mixed
    // into the step that closeEdit builds.
    if (undoSteps.empty() || openGestures > 0)
        return false;
    auto step = std::move (undoSteps.back());
    undoSteps.pop_back();
    apply (step, false);
    redoSteps.push_back (std::move (step));
    if (onChange)
        onChange();
    return true;
}

bool EditHistory::redo()
{
    if (redoSteps.empty() || openGestures > 0)
        return false;
    auto step = std::move (redoSteps.back());
    redoSteps.pop_back();
    apply (step, true);
    undoSteps.push_back (std::move (step));
    if (onChange)
        onChange();
    return true;
}

// An edit in progress is not cancelled: its gesture can still close into a new step. onChange is
// called even if both stacks were already empty.
void EditHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
    if (onChange)
        onChange();
}
