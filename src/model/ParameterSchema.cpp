#include "model/ParameterSchema.h"

const juce::StringArray valueTreeNames = []
{
    juce::StringArray names;
    for (const auto& row : Larkspur::parameterStems)
        names.add (row.identifier);
    return names;
}();

namespace Larkspur
{
// Made from the schema's own text rather than valueTreeNames, so that identifiers are right
// even for code that runs during static initialisation.
juce::String stepParamId (int stemIndex, int grid, int step)
{
    return juce::String (stemRow (stemIndex).identifier) + juce::String (grid) +
           juce::String (step);
}

juce::String gridParamId (int stemIndex, int grid)
{
    return juce::String (stemRow (stemIndex).identifier) + juce::String (grid);
}

juce::String globalParamId (int stemIndex)
{
    return stemRow (stemIndex).identifier;
}

juce::StringArray choiceTexts (const ParameterStem& row)
{
    if (row.kind != Kind::choice || row.choices == nullptr)
        return {};
    return juce::StringArray::fromTokens (row.choices, "|", "");
}

juce::String ParameterRef::id() const
{
    switch (row.scope)
    {
    case Scope::step:
        return stepParamId (row.stem, grid, step);
    case Scope::grid:
        return gridParamId (row.stem, grid);
    case Scope::global:
    default:
        return globalParamId (row.stem);
    }
}

juce::String ParameterRef::displayName() const
{
    juce::String name;
    if (row.scope != Scope::global)
        name << "Grid " << (grid + 1);
    if (row.scope == Scope::step)
        name << " Step " << (step + 1);
    if (*row.displayName != 0)
        name << (name.isEmpty() ? "" : " ") << row.displayName;
    return name;
}

// The first release's layout, which hosts and saved projects know: rows added later only ever
// append to it.
static_assert (paramsPerGrid == 73);
static_assert (numFirstParameters == 371);

// Every choice row names each of its values, and only those.
constexpr int countChoiceTexts (const char* texts)
{
    int n = *texts != 0 ? 1 : 0;
    for (; *texts != 0; ++texts)
        n += *texts == '|' ? 1 : 0;
    return n;
}
constexpr bool choicesMatchRanges()
{
    for (const auto& row : parameterStems)
        if ((row.kind == Kind::choice) != (*row.choices != 0) ||
            (row.kind == Kind::choice && row.minimum != 0) ||
            (row.kind == Kind::choice && countChoiceTexts (row.choices) != row.maximum + 1))
            return false;
    return true;
}
static_assert (choicesMatchRanges());
} // namespace Larkspur
