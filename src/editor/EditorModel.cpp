/*
 * Translates between plain integer settings and the processor's parameters and step lanes. Nothing
 * is cached: each read asks the processor again. Both apply overloads write their whole batch
 * first and send gridLayoutChanged last, while setLaneValue sends none itself. Lane changes are
 * bracketed by editStarted and editEnded, and a LaneEditScope pairs the two even when its owner
 * simply goes out of scope.
 */
#include "editor/EditorModel.h"

#include <utility>

namespace Larkspur
{
EditorModel::EditorModel (LarkspurAudioProcessor& p)
    : processor (p)
{
}

int EditorModel::valueOf (int stem, int grid, int step) const
{
    return (*this)[ParameterRef{stemRow (stem), grid, step, parameterIndex (stem, grid, step)}];
}

int EditorModel::operator[] (const ParameterRef& ref) const
{
    // The processor's parameters are in layout order: a parameter's index is its place there.
    const auto& params = static_cast<const juce::AudioProcessor&> (processor).getParameters();
    // An index out of range yields null from the array, and a parameter without a range yields
    // null from the cast; both read as 0.
    const auto* param = dynamic_cast<const juce::RangedAudioParameter*> (params[ref.index]);
    // Rounded, not truncated: the trip through 0 to 1 may turn 3 into 2.9999998, which must still
    // read as 3.
    return param != nullptr ? juce::roundToInt (param->convertFrom0to1 (param->getValue())) : 0;
}

Settings EditorModel::settings() const
{
    Settings current;
    forEachParameter ([this, &current] (const ParameterRef& ref) { current[ref] = (*this)[ref]; });
    current.lanes = lanes();
    return current;
}

void EditorModel::apply (const SettingEdits& edits, bool insideOpenGesture) const
{
    applyAsOneGesture (processor, edits, insideOpenGesture);
    processor.gridLayoutChanged.sendChangeMessage();
}

GestureScope EditorModel::beginGesture (const SettingEdits& edits) const
{
    return GestureScope (parametersOf (edits));
}

std::vector<juce::RangedAudioParameter*> EditorModel::parametersOf (const SettingEdits& edits) const
{
    return Larkspur::parametersOf (processor, edits);
}

StepLanes EditorModel::lanes() const
{
    return processor.getLanes();
}

int EditorModel::laneValue (Lane::Id lane, int grid, int step) const
{
    return lanes().get (lane, grid, step);
}

void EditorModel::apply (const SettingEdits& edits, const StepLanes& lanesAfter,
                         bool insideOpenGesture) const
{
    // The lanes have no gesture of their own: the user edit around both makes them one step.
    auto userEdit = beginLaneEdit();
    GestureScope gesture;
    if (!insideOpenGesture)
        gesture = beginGesture (edits);
    // True in either case: by now a gesture is open, the one begun above or the caller's, and a
    // second must not be nested in it.
    applyAsOneGesture (processor, edits, true);
    processor.setLanes (lanesAfter);
    // Closed in reverse order of opening, and by hand, so that both are over before the rows hear
    // of the change.
    gesture.end();
    userEdit.end();
    processor.gridLayoutChanged.sendChangeMessage();
}

void EditorModel::setLaneValue (Lane::Id lane, int grid, int step, int value) const
{
    // Needs a name: an unnamed scope would be destroyed at once and end the edit before the value
    // is set.
    const auto userEdit = beginLaneEdit();
    processor.setLaneValue (lane, grid, step, value);
}

LaneEditScope EditorModel::beginLaneEdit() const
{
    auto& notices = processor.userEdits;
    notices.editStarted();
    // The callback refers to the processor's notices, so the scope must not outlive the processor.
    return LaneEditScope ([&notices] { notices.editEnded(); });
}

LaneEditScope::LaneEditScope (std::function<void()> endEdit)
    : onEnd (std::move (endEdit))
{
}

LaneEditScope::~LaneEditScope()
{
    end();
}

// A moved-from std::function need not be empty, so the source is cleared explicitly; otherwise
// both scopes could end the same edit.
LaneEditScope::LaneEditScope (LaneEditScope&& other) noexcept
    : onEnd (std::exchange (other.onEnd, nullptr))
{
}

LaneEditScope& LaneEditScope::operator= (LaneEditScope&& other) noexcept
{
    if (this != &other)
    {
        // The edit held so far ends before the other one is taken over, or its editEnded would be
        // lost.
        end();
        onEnd = std::exchange (other.onEnd, nullptr);
    }
    return *this;
}

void LaneEditScope::end()
{
    // Emptied before the call, so that a later end(), the destructor or a call back into this
    // scope finds nothing left to end.
    if (auto endEdit = std::exchange (onEnd, nullptr))
        endEdit();
}

SettingEdits EditorModel::inEveryGrid (int stem, int value)
{
    SettingEdits edits;
    for (int g = 0; g < numGrids; ++g)
        edits.push_back ({parameterIndex (stem, g), value});
    return edits;
}

SettingEdits EditorModel::defaults()
{
    SettingEdits edits;
    forEachParameter (
        [&edits] (const ParameterRef& ref)
        {
            if (!ref.row.keptByReset())
                edits.push_back ({ref.index, ref.defaultValue()});
        });
    return edits;
}
} // namespace Larkspur
