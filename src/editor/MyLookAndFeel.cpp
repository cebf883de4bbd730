/*
 * Paints the editor's buttons, combo boxes, labels and sliders on top of JUCE's V4 look. JUCE
 * calls each method while it lays out or paints a component, and almost everything drawn comes
 * from the arguments and that component's own state; centreOrigin is the one setting kept here
 * that changes a drawing. Combo box text takes two steps: the layout callback sizes the inner
 * label and sets its font, and the label is later painted with that font. Where a keyboard focus
 * mark is drawn, it comes last, so that nothing painted for the control covers it.
 */
#include "editor/MyLookAndFeel.h"
#include "editor/EditorLookAndFeel.h"
#include "editor/EditorTheme.h"
#include "editor/FontCompat.h"

namespace
{
} // namespace

void MyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                          const juce::Colour& backgroundColour,
                                          bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    const auto cornerSize = 6.0f;
    // The half-pixel inset keeps the 1-pixel outline, which is centred on this edge, inside the
    // button instead of half clipped.
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f, 0.5f);

    // Passing true also counts focus held by a child of the button.
    auto baseColour =
        backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // Down is tested first, so a button both pressed and under the pointer gets the stronger 0.2
    // contrast.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (baseColour);

    const auto flatOnLeft = button.isConnectedOnLeft();
    const auto flatOnRight = button.isConnectedOnRight();
    const auto flatOnTop = button.isConnectedOnTop();
    const auto flatOnBottom = button.isConnectedOnBottom();

    if (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom)
    {
        juce::Path path;
        // A corner is rounded only if both edges meeting there are free. With only the left edge
        // connected, both left corners are square and both right ones round, so joined buttons
        // read as one strip.
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(),
                                  bounds.getHeight(), cornerSize, cornerSize,
                                  !(flatOnLeft || flatOnTop), !(flatOnRight || flatOnTop),
                                  !(flatOnLeft || flatOnBottom), !(flatOnRight || flatOnBottom));
        g.fillPath (path);

        g.setColour (button.findColour (juce::ComboBox::outlineColourId));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        g.fillRoundedRectangle (bounds, cornerSize);

        // A free-standing button is outlined in orange so it reads as pressable on the dark panel.
        g.setColour (EditorColours::orange);
        g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
    }

    if (EditorLookAndFeel::showsFocus (button))
        EditorLookAndFeel::drawFocusOutline (g, button.getLocalBounds().toFloat(), cornerSize);
}

void MyLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    EditorLookAndFeel::drawFittedButtonText (g, button,
                                             getTextButtonFont (button, button.getHeight()));
}

juce::Font MyLookAndFeel::getPopupMenuFont()
{
    // The same height as the largest combo box text, so a menu's items match the box that opens
    // them.
    return FontCompat::withHeight (12.0f);
}

void MyLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int,
                                  int, juce::ComboBox& box)
{
    // Boxes inside a property panel's choice row get square corners.
    const auto cornerSize =
        box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    const juce::Rectangle<int> boxBounds (0, 0, width, height);

    g.setColour (juce::Colour (0xff141414));
    g.fillRoundedRectangle (boxBounds.toFloat(), cornerSize);

    // A box given an outline colour of its own is marking something (a Chan box whose keys
    // are ignored).
    if (box.isColourSpecified (juce::ComboBox::outlineColourId))
    {
        // Only a colour set on the box itself leads here; one set on the look-and-feel does not
        // count. The 2-pixel line needs the 1-pixel inset to stay inside the box.
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRoundedRectangle (boxBounds.toFloat().reduced (1.0f, 1.0f), cornerSize, 2.0f);
    }
    else
    {
        g.setColour (EditorColours::darkGrey.withAlpha ((juce::uint8)0xb2));
        g.drawRoundedRectangle (boxBounds.toFloat().reduced (0.5f, 0.5f), cornerSize, 1.0f);
    }

    // The boxes are narrow, so the arrow sits in the last 12 pixels instead of a 20-pixel zone.
    const auto middle = height / 2;
    juce::Path path;
    // An open V placed from the right edge: a box 60 by 20 gets the points (51, 8), (54, 13) and
    // (57, 8).
    path.startNewSubPath ((float)width - 9.0f, (float)middle - 2.0f);
    path.lineTo ((float)width - 6.0f, (float)middle + 3.0f);
    path.lineTo ((float)width - 3.0f, (float)middle - 2.0f);

    g.setColour (EditorColours::lightGrey);
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));

    if (EditorLookAndFeel::showsFocus (box))
        EditorLookAndFeel::drawFocusOutline (g, boxBounds.toFloat(), cornerSize);
}

juce::Font MyLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Text is 85 % of the box height up to 12: a box 10 high gets 8.5, and from 15 up it stays 12.
    // The lower limit keeps the height above zero for a box not yet given a size.
    return FontCompat::withHeight (
        juce::jlimit (0.1f, 10000.0f, juce::jmin (12.0f, (float)box.getHeight() * 0.85f)));
}

void MyLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves 19 pixels free on the right for the arrow: in a box 60 wide the label ends at 41 and
    // the arrow starts at 51.
    label.setBounds (1, 1, box.getWidth() - 20, box.getHeight() - 2);
    // Set with the bounds, because the font depends on the box height and must follow a resize.
    label.setFont (getComboBoxFont (box));
}

void MyLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only a label directly inside a combo box is drawn here. A label without a parent fails the
    // cast and goes to the framework, as does one being edited, whose text its editor shows.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) == nullptr ||
        label.isBeingEdited())
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto font = getLabelFont (label);
    g.setColour (label.findColour (juce::Label::textColourId)
                     .withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.setFont (font);
    // The boxes are narrow: a 2-pixel margin rather than the label's 5 leaves room for a name.
    const auto textArea = label.getLocalBounds().reduced (2, 1);
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(), 1,
                      label.getMinimumHorizontalScale());
    g.setColour (label.findColour (juce::Label::outlineColourId)
                     .withMultipliedAlpha (label.isEnabled() ? 1.0f : 0.5f));
    g.drawRect (label.getLocalBounds());
}

void MyLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                      juce::Slider& slider)
{
    // With JUCE's default travel of 1.2 pi to 2.8 pi the middle is 2 pi, straight up. A
    // centre-origin knob at 0.25 has toAngle 1.6 pi, so its arc runs back from the top to the
    // left.
    const auto arcStart =
        centreOrigin ? (rotaryStartAngle + rotaryEndAngle) * 0.5f : rotaryStartAngle;
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto outline = EditorColours::darkGrey.withAlpha ((juce::uint8)0xb2);

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (5.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    // Thins the line on tiny knobs: a radius of 3 gives 1.5.
    const auto lineW = juce::jmin (2.0f, radius * 0.5f);
    // The stroke is centred on its path, so half its width is taken off to keep its outer edge on
    // radius.
    const auto arcRadius = radius - lineW * 0.5f;
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    const juce::PathStrokeType stroke (lineW, juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);

    juce::Path backgroundArc;
    backgroundArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle,
                                 rotaryEndAngle, true);
    g.setColour (outline);
    g.strokePath (backgroundArc, stroke);

    const auto toAngle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // A disabled knob keeps its track and pointer but shows no value arc.
    if (slider.isEnabled())
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, arcStart, toAngle, true);
        g.setColour (fill);
        g.strokePath (valueArc, stroke);
    }

    const auto pointerStart = backgroundArc.getBounds().getCentre();
    // JUCE measures arc angles clockwise from the top, while cos and sin start at the right, hence
    // the quarter turn taken off. At 2 pi this gives (0, -1), which is up on screen.
    const juce::Point<float> pointerEnd (
        cx + (arcRadius - 1.0f) * std::cos (toAngle - juce::MathConstants<float>::halfPi),
        cy + (arcRadius - 1.0f) * std::sin (toAngle - juce::MathConstants<float>::halfPi));
    g.setColour (EditorColours::lightGrey);
    g.drawLine ({pointerStart, pointerEnd}, lineW);

    // A knob reached with Tab shows it: the arrow keys move it then. A thin ring round the dial
    // (the knobs sit on the dark panel), which leaves the numbers beside it readable.
    if (EditorLookAndFeel::showsFocus (slider))
    {
        g.setColour (focusOutlineColour);
        // The ring lies 2.5 pixels outside the dial, within the 5 pixels that bounds left free on
        // each side.
        g.drawEllipse (bounds.withSizeKeepingCentre (radius * 2.0f + 5.0f, radius * 2.0f + 5.0f),
                       1.5f);
    }
}

void MyLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPos, float minSliderPos, float maxSliderPos,
                                      juce::Slider::SliderStyle style, juce::Slider& slider)
{
    LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                      style, slider);
    // Outlines the whole slider, its text box included, rather than just the track area passed in.
    if (EditorLookAndFeel::showsFocus (slider))
        EditorLookAndFeel::drawFocusOutline (g, slider.getLocalBounds().toFloat());
}

juce::Label* MyLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Calls the V2 version directly, stepping over V4's override, so the bar text colour is chosen
    // below. The slider takes ownership of the returned label.
    auto* label = LookAndFeel_V2::createSliderTextBox (slider);

    if (getCurrentColourScheme() == LookAndFeel_V4::getGreyColourScheme() &&
        (slider.getSliderStyle() == juce::Slider::LinearBar ||
         slider.getSliderStyle() == juce::Slider::LinearBarVertical))
        label->setColour (juce::Label::textColourId,
                          EditorColours::orange.withAlpha ((juce::uint8)0xb2));

    label->setFont (label->getFont().withHeight (12.0f));
    return label;
}
