#include "engine/ParameterSchema.h"

namespace Larkspur
{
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

} // namespace Larkspur
