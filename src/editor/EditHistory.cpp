#include "editor/EditHistory.h"

#include <algorithm>

EditHistory::EditHistory (LarkspurAudioProcessor& p, int maxStepsToKeep)
    : model (p)
    , processor (p)
    , maxSteps (juce::jmax (1, maxStepsToKeep))
    , parameters (static_cast<juce::AudioProcessor&> (p).getParameters())
{
    const auto n = (size_t)parameters.size();
    gestureDepth.resize (n);
    inEdit.resize (n);
    for (auto* param : parameters)
        param->addListener (this);
}

EditHistory::~EditHistory()
{
    for (auto* param : parameters)
        param->removeListener (this);
}

void EditHistory::parameterGestureChanged (int index, bool gestureIsStarting)
{
    // Hosts do not open gestures, and the editor works on the message thread only; anything
    // else (a host's own thread changing programs) is not an edit of this editor, nor is the
    // gesture that brings the parameters to a scene the engine switched to.
    if (applying || !juce::MessageManager::existsAndIsCurrentThread() || index < 0 ||
        index >= parameters.size() || processor.getScenes().isHandingOff())
        return;

    auto& depth = gestureDepth[(size_t)index];
    if (gestureIsStarting)
    {
        if (openGestures++ == 0)
            openEdit();
        ++depth;
        inEdit[(size_t)index] = true;
    }
    else if (depth > 0)
    {
        --depth;
        if (--openGestures == 0)
            closeEdit();
    }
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
    if (step.after.empty())
        return; // a click that changed nothing is no step

    undoSteps.push_back (std::move (step));
    while ((int)undoSteps.size() > maxSteps)
        undoSteps.pop_front();
    redoSteps.clear();
    if (onChange)
        onChange();
}

void EditHistory::apply (const Step& step, bool forwards)
{
    const juce::ScopedValueSetter<bool> notRecorded (applying, true);
    model.apply (forwards ? step.after : step.before); // one edit for the host, too
}

bool EditHistory::undo()
{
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

void EditHistory::clear()
{
    undoSteps.clear();
    redoSteps.clear();
    if (onChange)
        onChange();
}
