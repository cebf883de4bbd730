/*
 * Finds a program's stored value by stem, grid and step, pulling out-of-range numbers to the
 * nearest valid one.
 */
#include "presets/LarkspurProgram.h"

int& LarkspurProgram::valueOf (int stem, int grid, int step)
{
    using namespace Larkspur;
    const auto& row = stemRow (juce::jlimit (0, (int)parameterStems.size() - 1, stem));
    // -1 stands for an index the row's scope does not use.
    const int g = row.scope == Scope::global ? -1 : juce::jlimit (0, numGrids - 1, grid);
    const int s = row.scope == Scope::step ? juce::jlimit (0, numSteps - 1, step) : -1;
    return values[(size_t)parameterIndex (row.stem, g, s)];
}
