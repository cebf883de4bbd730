#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Larkspur
{
/** The host's parameters, one per parameter of the schema, in layout order: a note length as
    a choice of the unit names, a switch as a bool, anything else as an integer. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace Larkspur
