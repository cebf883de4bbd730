#pragma once

#include "model/ParameterSchema.h"
#include "model/StepLanes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace Larkspur
{
/** One setting changed: the host parameter at a layout index, to a plain value. */
struct SettingEdit
{
    int index = 0;
    int value = 0;

    bool operator== (const SettingEdit& other) const
    {
        return index == other.index && value == other.value;
    }
    bool operator!= (const SettingEdit& other) const { return !operator== (other); }
};

/** Several settings changed at once: one edit for the user and for the host. */
using SettingEdits = std::vector<SettingEdit>;

/** Every setting of an instance, as plain values: each host parameter in its own units (every
    parameter is a whole number: a step state, a unit's index, a switch's 0 or 1) by its layout
    index, and beside them the settings that are not host parameters, by name. Programs, states,
    the engine harness, the clipboard and undo steps are all made of it. */
struct Settings
{
    /** Every parameter at its default, no port chosen, the editor at its default size. */
    Settings();

    std::array<int, numParameters> values{}; // by parameter index
    StepLanes lanes;                         // what each step says besides its state and velocity

    juce::String midiPortName; // the external port's exact name; empty: none chosen
    float editorScale = defaultEditorScale;

    static constexpr float defaultEditorScale = 1.0f;

    int& operator[] (const ParameterRef& ref) { return values[(size_t)ref.index]; }
    int operator[] (const ParameterRef& ref) const { return values[(size_t)ref.index]; }

    /** A parameter's value by stem (StemIndex), grid and step (-1 where its scope has none);
        a grid or step out of range is taken as the nearest one. */
    int& valueOf (int stem, int grid = -1, int step = -1);
    int valueOf (int stem, int grid = -1, int step = -1) const;

    /** What would make these parameters equal other's, in layout order (the settings that are
        not host parameters are not compared). */
    SettingEdits editsTo (const Settings& other) const;
    /** Sets each edit's value; an index outside the layout is ignored. */
    void apply (const SettingEdits& edits);

    bool operator== (const Settings& other) const;
    bool operator!= (const Settings& other) const { return !operator== (other); }

private:
    static int indexOf (int stem, int grid, int step);
};
} // namespace Larkspur
