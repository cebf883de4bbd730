/*
 * Sets up a rotary slider for whole values from 0 to 100 and paints it by hand: the look-and-feel
 * draws the dial, then the numbers go on top. paint replaces the base class's version, so the dial
 * gets the whole component as its area.
 */
#include "editor/CustomRoratySlider.h"

CustomRoratySlider::CustomRoratySlider()
{
    setLookAndFeel (&lookAndFeel);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setRange (0.0, 100.0, 1.0);
    setTextBoxStyle (juce::Slider::TextBoxAbove, true, 120, 20);
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffe0ffff));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
}

CustomRoratySlider::~CustomRoratySlider()
{
    // The member look-and-feel dies before the slider base, so the slider must let go of it first.
    setLookAndFeel (nullptr);
}

void CustomRoratySlider::paint (juce::Graphics& g)
{
    const auto value = getValue();
    const auto minimum = getMinimum();
    // Guards an empty range: with both ends equal the span is 0 and the position becomes 0 instead
    // of a division by zero. In 0 to 100, a value of 25 gives 0.25.
    const auto maximum = juce::jmax (getMaximum(), minimum);
    const auto span = maximum - minimum;
    const auto position = span > 0.0 ? (value - minimum) / span : 0.0;
    const auto w = getWidth();
    const auto h = getHeight();

    // JUCE measures these angles clockwise from twelve o'clock, so the sweep runs from nine
    // o'clock over the top to six, three quarters of a turn. The minimum and maximum below are
    // written near those two ends.
    getLookAndFeel().drawRotarySlider (g, 0, 0, w, h, (float)position,
                                       1.5f * juce::MathConstants<float>::pi,
                                       3.0f * juce::MathConstants<float>::pi, *this);

    g.setFont (11.0f);
    g.drawFittedText (juce::String (minimum), 0, 0, w, h, juce::Justification::centredLeft, 1);
    g.drawFittedText (juce::String (maximum), 0, 0, w / 2, h, juce::Justification::bottomRight, 1);
    g.drawFittedText (juce::String (value), w / 2, 0, w - w / 2, h, juce::Justification::topRight,
                      1);
}
