#include "engine/ParameterSchema.h"

#include "engine/SharedTables.h"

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

// The first release's layout, which hosts and saved projects know: rows added later only ever
// append to it.
static_assert (paramsPerGrid == 73);
static_assert (numFirstParameters == 371);
} // namespace Larkspur
