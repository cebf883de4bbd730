#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The global panel's button looks, shared by its parts so that they stay alike. */
namespace ButtonStyle
{
/** A switch shown on by an orange button. */
void toggle (juce::TextButton& b, const juce::String& text);

/** A switch whose "on" is shown by the text colour rather than the button. */
void textToggle (juce::TextButton& b);

/** A black command button with the text in textColour. */
void plain (juce::TextButton& b, const juce::String& text, juce::Colour textColour);
} // namespace ButtonStyle
