#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the component draws, at one pixel per point, with its children. */
inline juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
