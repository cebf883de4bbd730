#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The component a dialog opened from control centres on: the editor around it, or the
    control's own component when it stands alone. */
inline juce::Component* dialogOwnerOf (juce::Component& control)
{
    if (auto* editor = control.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return &control;
}
