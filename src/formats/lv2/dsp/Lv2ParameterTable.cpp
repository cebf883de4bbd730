/*
 * Builds one set of arrays by layout index and one list sorted by URID, so that a property in a
 * host's message leads to an index, and the index to the parameter's row, URID and grid.
 * plainValue() needs only the row.
 */
#include "formats/lv2/dsp/Lv2ParameterTable.h"

#include <algorithm>
#include <cmath>

Lv2ParameterTable::Lv2ParameterTable (const LV2_URID_Map& map, const char* pluginUri)
{
    const juce::String prefix = juce::String (pluginUri) + ":";
    Larkspur::forEachParameter (
        [&] (const Larkspur::ParameterRef& p)
        {
            const auto i = (size_t)p.index;
            uridByIndex[i] = map.map (map.handle, (prefix + p.id()).toRawUTF8());
            byUrid[i] = {uridByIndex[i], p.index};
            // The row's address is kept, not a copy, so the rows must outlive this table.
            rows[i] = &p.row;
            shapedGrid[i] = p.row.shapesStepTables() ? p.grid : shapesNoTables;
        });
    // indexOf() searches by halves and relies on this order; the other arrays stay in layout
    // order.
    std::sort (byUrid.begin(), byUrid.end());
}

int Lv2ParameterTable::indexOf (LV2_URID property) const
{
    const auto found = std::lower_bound (byUrid.begin(), byUrid.end(), property,
                                         [] (const std::pair<LV2_URID, int>& entry, LV2_URID urid)
                                         { return entry.first < urid; });
    return found != byUrid.end() && found->first == property ? found->second : -1;
}

bool Lv2ParameterTable::plainValue (const Larkspur::ParameterStem& row, double hostValue,
                                    int& plain)
{
    if (!std::isfinite (hostValue))
        return false;
    // Limiting comes before rounding, so lround gets a value in range: for a range of 1 to 16, 40
    // becomes 16 and 12.6 becomes 13.
    const auto within = juce::jlimit ((double)row.minimum, (double)row.maximum, hostValue);
    if (row.kind == Larkspur::Kind::toggle)
        plain = Larkspur::switchedOn ((float)within) ? 1 : 0;
    else
        plain = (int)std::lround (within);
    return true;
}
