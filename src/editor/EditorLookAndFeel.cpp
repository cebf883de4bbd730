/*
 * Draws buttons, sliders and combo boxes in the framework's V4 look and marks the one with the
 * keyboard focus. The overrides that add the outline let the base class draw first, so that its
 * background can't cover the mark. Button text is the exception: it is drawn entirely here, with
 * margins that give way to the text. The helpers for focus and text are static, so a component
 * that paints itself, such as DirectionBox, can use them too.
 */
#include "editor/EditorLookAndFeel.h"

#include "editor/EditorTheme.h"
#include "editor/FontCompat.h"

bool EditorLookAndFeel::showsFocus (const juce::Component& c)
{
    // The argument true counts a focused child as well, so a box or slider keeps its outline while
    // a text field inside it is being edited.
    return c.hasKeyboardFocus (true);
}

void EditorLookAndFeel::drawFocusOutline (juce::Graphics& g, juce::Rectangle<float> area,
                                          float cornerSize)
{
    const auto outer = area.reduced (1.0f);
    g.setColour (focusOutlineColour);
    g.drawRoundedRectangle (outer, cornerSize, 2.0f);
    // The dark line runs 2.5 pixels from the edge, directly inside the coloured one, which covers
    // the first 2. Its radius shrinks by the same 1.5 pixels to keep the corners parallel, but not
    // below zero.
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (outer.reduced (1.5f), juce::jmax (0.0f, cornerSize - 1.5f), 1.0f);
}

void EditorLookAndFeel::drawFittedButtonText (juce::Graphics& g, juce::TextButton& button,
                                              const juce::Font& font)
{
    g.setFont (font);
    g.setColour (button
                     .findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // The framework's margins: room for the rounded corners, at most 0.6 of the font height.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to a neighbouring button gets a smaller margin. With a button 50 by 20 and a
    // font height of 15, cornerSize is 10 and the cap 9: a free side gets 2 + 5 = 7, a joined one
    // 2 + 2 = 4.
    auto leftIndent =
        juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    auto rightIndent =
        juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

    const auto text = button.getButtonText();
    const auto textWidth = (int)std::ceil (FontCompat::stringWidth (font, text));
    const auto spare = button.getWidth() - textWidth;
    // Margins yield before the text does: 40 pixels of text in a width of 50 leave 10, less than 7
    // + 7, so each side gets 5. Text wider than the button leaves 1 on each side, and
    // drawFittedText has to squeeze or wrap it.
    if (leftIndent + rightIndent > spare)
        leftIndent = rightIndent = juce::jmax (1, spare / 2);

    const auto width = button.getWidth() - leftIndent - rightIndent;
    if (width > 0)
        g.drawFittedText (text, leftIndent, yIndent, width, button.getHeight() - yIndent * 2,
                          juce::Justification::centred, 2);
}

void EditorLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour,
                                          shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // The radius of 6 matches the corners of the framework's own button shape.
    if (showsFocus (button))
        drawFocusOutline (g, button.getLocalBounds().toFloat(), 6.0f);
}

void EditorLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    drawFittedButtonText (g, button, getTextButtonFont (button, button.getHeight()));
}

void EditorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted,
                                      shouldDrawButtonAsDown);
    if (showsFocus (button))
        drawFocusOutline (g, button.getLocalBounds().toFloat());
}

void EditorLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                      style, slider);
    // Uses the slider's full bounds, since x, y, width and height describe only the track's area,
    // without the text box.
    if (showsFocus (slider))
        drawFocusOutline (g, slider.getLocalBounds().toFloat());
}

void EditorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                      int buttonX, int buttonY, int buttonW, int buttonH,
                                      juce::ComboBox& box)
{
    LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW,
                                  buttonH, box);
    // The box's text label is a child, painted after this, so it lies over the outline.
    if (showsFocus (box))
        drawFocusOutline (g, box.getLocalBounds().toFloat());
}
