#pragma once

#include "model/ParameterSchema.h"

#include <juce_core/juce_core.h>

#include <array>

/** A named snapshot of every parameter, in their plain units, in layout order. Program 0 is the
    built-in "Init" and has no record; program p >= 1 is record p - 1. */
struct LarkspurProgram
{
    juce::String name;
    std::array<int, Larkspur::numParameters> values{}; // by parameter index

    int& operator[] (const Larkspur::ParameterRef& ref) { return values[(size_t)ref.index]; }
    int operator[] (const Larkspur::ParameterRef& ref) const { return values[(size_t)ref.index]; }

    /** The value of a parameter, by stem (StemIndex), grid and step (-1 where it has none). */
    int& valueOf (int stem, int grid = -1, int step = -1);
    int valueOf (int stem, int grid = -1, int step = -1) const
    {
        return const_cast<LarkspurProgram&> (*this).valueOf (stem, grid, step);
    }

    bool operator== (const LarkspurProgram& other) const
    {
        return name == other.name && values == other.values;
    }
    bool operator!= (const LarkspurProgram& other) const { return !operator== (other); }
};
