#pragma once

#include "model/ParameterSchema.h"

#include <lv2/urid/urid.h>

#include <array>
#include <utility>

/** The parameters as an LV2 host names them: the plug-in's URI, ':', the parameter's identifier
    (the URIs the bundle's Turtle declares), mapped once at instantiation; and how a value a host
    sends becomes the whole number the engine reads. */
class Lv2ParameterTable
{
public:
    Lv2ParameterTable (const LV2_URID_Map& map, const char* pluginUri);

    /** The layout index of the parameter a URID names, or -1 (a binary search: no
        allocation, a few comparisons per patch:Set). */
    int indexOf (LV2_URID property) const;

    LV2_URID uridOf (int index) const { return uridByIndex[(size_t)index]; }

    /** A host's value in the parameter's own units, as the parameter takes it: within its
        range, a step or unit rounded to the nearest, a switch on from one half up. A value
        that is no number changes nothing (returns false). */
    static bool plainValue (const Larkspur::ParameterStem& row, double hostValue, int& plain);

    /** The grid whose step tables a parameter shapes (-1: every grid's), or -2 when it shapes
        none. */
    int tablesShapedBy (int index) const { return shapedGrid[(size_t)index]; }
    const Larkspur::ParameterStem& rowOf (int index) const { return *rows[(size_t)index]; }

    static constexpr int shapesNoTables = -2;

private:
    std::array<std::pair<LV2_URID, int>, Larkspur::numParameters> byUrid{};
    std::array<LV2_URID, Larkspur::numParameters> uridByIndex{};
    std::array<int, Larkspur::numParameters> shapedGrid{};
    std::array<const Larkspur::ParameterStem*, Larkspur::numParameters> rows{};
};
