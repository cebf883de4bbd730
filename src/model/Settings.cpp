/*
 * Holds the parameters in one flat array by layout index: lookups by stem, grid and step reach it
 * through indexOf, and editsTo lists the differences between two arrays for apply to replay.
 */
#include "model/Settings.h"

#include "model/ExactlyEqual.h"

namespace Larkspur
{
Settings::Settings()
{
    forEachParameter ([this] (const ParameterRef& ref) { (*this)[ref] = ref.defaultValue(); });
}

int Settings::indexOf (int stem, int grid, int step)
{
    const auto& row = stemRow (juce::jlimit (0, (int)parameterStems.size() - 1, stem));
    const int g = row.scope == Scope::global ? -1 : juce::jlimit (0, numGrids - 1, grid);
    // The default step of -1 clamps to 0 for a step-scoped stem, so it addresses the first step.
    const int s = row.scope == Scope::step ? juce::jlimit (0, numSteps - 1, step) : -1;
    return parameterIndex (row.stem, g, s);
}

int& Settings::valueOf (int stem, int grid, int step)
{
    return values[(size_t)indexOf (stem, grid, step)];
}

int Settings::valueOf (int stem, int grid, int step) const
{
    return values[(size_t)indexOf (stem, grid, step)];
}

SettingEdits Settings::editsTo (const Settings& other) const
{
    SettingEdits edits;
    for (int i = 0; i < numParameters; ++i)
        if (values[(size_t)i] != other.values[(size_t)i])
            edits.push_back ({i, other.values[(size_t)i]});
    return edits;
}

void Settings::apply (const SettingEdits& edits)
{
    // Values are stored without a range check; of two edits for one index, the later wins.
    for (const auto& edit : edits)
        if (juce::isPositiveAndBelow (edit.index, numParameters))
            values[(size_t)edit.index] = edit.value;
}

bool Settings::operator== (const Settings& other) const
{
    // Unlike editsTo, this also compares lanes, port name and scale, so an empty edit list does
    // not prove equality.
    return values == other.values && lanes == other.lanes && midiPortName == other.midiPortName &&
           exactlyEqual (editorScale, other.editorScale);
}
} // namespace Larkspur
