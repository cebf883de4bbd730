/*
 * Sets the colours and click behaviour of text buttons, one function per look. Every look ends in
 * the same dark grey outline. toggle and textToggle also make the button flip its own state when
 * clicked, while plain leaves that setting alone.
 */
#include "editor/ButtonStyle.h"

namespace ButtonStyle
{
namespace
{
void setOutline (juce::Button& b)
{
    // TextButton has no outline colour id of its own; JUCE's stock V4 look draws a button's border
    // in the combo box's.
    b.setColour (juce::ComboBox::outlineColourId, juce::Colours::darkgrey);
}
} // namespace

void toggle (juce::TextButton& b, const juce::String& text)
{
    b.setButtonText (text);
    b.setClickingTogglesState (true);
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setOutline (b);
}

void textToggle (juce::TextButton& b)
{
    b.setClickingTogglesState (true);
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::orange);
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::black);
    setOutline (b);
}

void plain (juce::TextButton& b, const juce::String& text, juce::Colour textColour)
{
    b.setButtonText (text);
    b.setColour (juce::TextButton::textColourOffId, textColour);
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setOutline (b);
}
} // namespace ButtonStyle
