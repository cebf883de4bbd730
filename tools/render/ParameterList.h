#pragma once

#include <juce_core/juce_core.h>

/** The text of --list-params: every parameter that --set takes, one a line, in the order hosts
    know them: its identifier, range, default and, for a note length, the texts of its choices;
    then each step lane, by its identifier, range, default and texts. */
class ParameterList
{
public:
    static juce::String describe();
};
