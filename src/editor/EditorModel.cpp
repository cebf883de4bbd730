#include "editor/EditorModel.h"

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
    const auto* param = dynamic_cast<const juce::RangedAudioParameter*> (params[ref.index]);
    return param != nullptr ? juce::roundToInt (param->convertFrom0to1 (param->getValue())) : 0;
}

Settings EditorModel::settings() const
{
    Settings current;
    forEachParameter ([this, &current] (const ParameterRef& ref) { current[ref] = (*this)[ref]; });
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
