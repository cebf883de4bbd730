#pragma once

#include "model/Settings.h"

#include <juce_core/juce_core.h>

/** A named set of every parameter's value. Program 0 is the built-in "Init" and has no record;
    program p >= 1 is record p - 1. A program holds the host parameters only: the settings that
    are not parameters (the port, the editor's size) belong to the instance and stay at their
    defaults here. */
struct LarkspurProgram : Larkspur::Settings
{
    juce::String name;

    bool operator== (const LarkspurProgram& other) const
    {
        return name == other.name && Settings::operator== (other);
    }
    bool operator!= (const LarkspurProgram& other) const { return !operator== (other); }
};
