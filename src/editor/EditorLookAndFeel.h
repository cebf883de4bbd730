#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of every control that brings none of its own: the framework's dark scheme, with
    the keyboard focus drawn (the framework only changes the saturation of a focused button,
    which nobody sees on black) and button texts that give up their margins before their
    letters. Its helpers draw the same for MyLookAndFeel and the step buttons, so that focus
    looks alike wherever Tab goes. */
class EditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    EditorLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                       int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

    /** Whether c (or a child of it, such as a box's text) has the keyboard focus. */
    static bool showsFocus (const juce::Component& c);
    /** The focus outline: a light ring with a dark one inside it, which reads on dark and light
        controls alike, drawn just inside area. */
    static void drawFocusOutline (juce::Graphics& g, juce::Rectangle<float> area,
                                  float cornerSize = 3.0f);
    /** A text button's text, as the framework draws it, except that a narrow button shrinks its
        margins (to one pixel) before the text is squeezed or cut: with the framework's margins
        a one-letter label in a small button comes out as ".". */
    static void drawFittedButtonText (juce::Graphics& g, juce::TextButton& button,
                                      const juce::Font& font);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorLookAndFeel)
};
