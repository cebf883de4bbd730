#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse event on c at position (in c's coordinates) of a press that began at downPosition, as
    if the main mouse made it now, for tests that call a component's mouse callbacks directly. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position,
                                    juce::ModifierKeys mods, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                             &c, now, downPosition, now, 1, false);
}

/** The same for a press that began where it is. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position,
                                    juce::ModifierKeys mods)
{
    return mouseEvent (c, position, mods, position);
}
