/*
 * Draws components into images or recorded text runs and checks the result against fixed colours,
 * counts and strings. The knob tests paint the arc pure red, take a snapshot and let a colour
 * predicate and countQuadrants tell where around the centre the arc lies. A look that a test
 * creates itself is declared before the component that uses it and taken off again before that
 * component goes, because JUCE expects no component to refer to a look when it is destroyed.
 */
#include "ComponentSnapshot.h"
#include "DrawnText.h"
#include "editor/CustomRoratySlider.h"
#include "editor/EditorTheme.h"
#include "editor/MyLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// The thresholds leave room for antialiasing: pure red (255, 0, 0) passes and so does a slightly
// blended edge, while alpha of 100 or less drops faint fringes. A grey such as 0xd3d3d3 fails on
// green.
bool isRed (juce::Colour c)
{
    return c.getAlpha() > 100 && c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 90;
}

// Grey means three channels within 10 of each other. The pointer colour 0xd3d3d3 passes, but light
// cyan 0xe0ffff does not, since 224 and 255 are 31 apart.
bool isLightGrey (juce::Colour c)
{
    return c.getAlpha() > 100 && c.getRed() > 150 && std::abs (c.getRed() - c.getGreen()) < 10 &&
           std::abs (c.getRed() - c.getBlue()) < 10;
}

/** Counts the pixels of a colour in each quadrant around (cx, cy). */
struct Quadrants
{
    int upperLeft = 0, upperRight = 0, lowerLeft = 0, lowerRight = 0;
    int total() const { return upperLeft + upperRight + lowerLeft + lowerRight; }
};

// A pixel exactly on cx or cy counts as right or lower. With a centre of (25, 20), column 25
// belongs to the right half and row 20 to the lower half, so a stroke along the horizontal axis
// can touch both halves.
template <typename Predicate>
Quadrants countQuadrants (const juce::Image& image, int cx, int cy, Predicate matches)
{
    Quadrants q;
    // The nested conditional yields a reference to one counter, which the trailing increment then
    // changes.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (matches (image.getPixelAt (x, y)))
                (y < cy ? (x < cx ? q.upperLeft : q.upperRight)
                        : (x < cx ? q.lowerLeft : q.lowerRight))++;
    return q;
}
TEST (EditorTheme, ColoursAndNames)
{
    // The literals pin the exact bytes as well. JUCE's darker() divides each channel by 1.4 and
    // truncates, so light blue's red of 173 gives 123, which is 0x7B in entry 4.
    EXPECT_EQ (colourarray[0].getARGB(), 0xFFB60000u);
    EXPECT_EQ (colourarray[1].getARGB(), 0xFF66AA66u);
    EXPECT_EQ (colourarray[4].getARGB(), 0xFF7B9AA4u);
    // The table must equal JUCE's own darkening of the named colours.
    EXPECT_EQ (colourarray[1], juce::Colours::lightgreen.darker());
    EXPECT_EQ (colourarray[3], juce::Colours::magenta.darker());
    EXPECT_EQ (colourarray[4], juce::Colours::lightblue.darker());
    EXPECT_EQ (midiNotes[1], "C#");
    EXPECT_EQ (topLabel[11], "Note Satellite");
}
} // namespace

TEST (LookAndFeel, ComboBoxFontIsCappedAtTwelveAndShrinksWithTheBox)
{
    struct Case
    {
        int height;
        float expectedFont;
    };
    // The font is 0.85 of the box height up to 12: height 10 gives 8.5 and 14 gives 11.9, while 24
    // would give 20.4 and is capped. The cap takes over just above height 14.
    const Case cases[] = {{24, 12.0f}, {10, 8.5f}, {14, 11.9f}, {40, 12.0f}};

    MyLookAndFeel lookAndFeel;
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setSize (52, c.height);
        EXPECT_NEAR (lookAndFeel.getComboBoxFont (box).getHeight(), c.expectedFont, 1e-4)
            << "height " << c.height;

        juce::Label label;
        lookAndFeel.positionComboBoxText (box, label);
        // The label is inset by one pixel and is 20 pixels narrower than the box, 52 - 20 = 32,
        // which leaves the right end free for the arrow. Its height follows the box, so 24 gives
        // 22.
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 32, c.height - 2));
        EXPECT_NEAR (label.getFont().getHeight(), c.expectedFont, 1e-4);
    }
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 12.0f);
}

TEST (LookAndFeel, FreeButtonsAreOutlinedInOrangeConnectedOnesInTheOutlineColour)
{
    MyLookAndFeel lookAndFeel;
    const juce::Colour outline (0xff0000ff);

    struct Case
    {
        int connectedEdges;
        juce::Colour expected;
    };
    // One connected edge is enough to switch the colour. The last case connects the top edge, the
    // one sampled below, to show that it is still drawn.
    const Case cases[] = {
        {0, juce::Colour (0xffffa500)},
        {juce::Button::ConnectedOnLeft, outline},
        {juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom, outline}};

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
        button.setColour (juce::ComboBox::outlineColourId, outline);
        button.setConnectedEdges (c.connectedEdges);
        button.setSize (60, 24);

        const auto image = snapshotOf (button);
        // Column 30 of 60 in the top row is the middle of the upper edge, well clear of the
        // corners.
        const auto edge = image.getPixelAt (30, 0);
        EXPECT_EQ (edge.getRed(), c.expected.getRed()) << "edges " << c.connectedEdges;
        EXPECT_EQ (edge.getGreen(), c.expected.getGreen()) << "edges " << c.connectedEdges;
        EXPECT_EQ (edge.getBlue(), c.expected.getBlue()) << "edges " << c.connectedEdges;
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeel, ComboBoxIsFilledDarkWhateverItsBackgroundColour)
{
    MyLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setLookAndFeel (&lookAndFeel);
    // White is as far as possible from the expected fill, so a look that used this colour would
    // fail at once.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    box.setSize (52, 24);

    const auto image = snapshotOf (box);
    // Nothing is selected, so no text covers the centre pixel of the 52 x 24 box.
    EXPECT_EQ (image.getPixelAt (26, 12), juce::Colour (0xff141414));
    // The arrow lies in the last 12 pixels, around the middle; the framework's own arrow would
    // leave that zone empty.
    auto arrowPixels = 0;
    // The fill has a red value of 0x14, so a threshold of 0x60 separates arrow pixels from it even
    // where they are blended.
    for (int y = 8; y < 17; ++y)
        for (int x = 52 - 12; x < 52; ++x)
            arrowPixels += image.getPixelAt (x, y).getRed() > 0x60 ? 1 : 0;
    EXPECT_GT (arrowPixels, 3);
    box.setLookAndFeel (nullptr);
}

TEST (RotaryKnob, CentreOriginArcGrowsFromTheMiddleOfTheTravel)
{
    struct Case
    {
        double value;
        bool enabled;
        bool expectArc;
        bool arcBelowRight; // half past one clockwise, past three o'clock
        bool arcUpperLeft;  // half past one anticlockwise, past twelve o'clock
    };
    // Value 50 lies at (50 + 99) / 198, about 0.75 of the travel, and -50 at about 0.25, so the
    // two arcs mirror each other around the middle. Zero sits on the origin and has no arc to
    // draw.
    const Case cases[] = {
        {0.0, true, false, false, false},
        {50.0, true, true, true, false},
        {-50.0, true, true, false, true},
        {50.0, false, false, false, false},
    };

    MyLookAndFeel centre;
    centre.centreOrigin = true;

    for (const auto& c : cases)
    {
        CustomRoratySlider knob;
        knob.setLookAndFeel (&centre);
        // Without a text box the knob has the full 50 x 40 area, which puts its centre at (25,
        // 20), the point the quadrants are counted around.
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (-99.0, 99.0, 1.0);
        knob.setValue (c.value, juce::dontSendNotification);
        knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
        knob.setEnabled (c.enabled);
        knob.setSize (50, 40);

        const auto image = snapshotOf (knob);
        const auto red = countQuadrants (image, 25, 20, isRed);
        const auto trace =
            juce::String ("value ") + juce::String (c.value) + (c.enabled ? "" : " disabled");

        EXPECT_EQ (red.total() > 0, c.expectArc) << trace;
        if (c.arcBelowRight)
        {
            EXPECT_GT (red.lowerRight, 0) << trace;
            // The upper right is left unchecked, because the arc sets out from half past one and
            // may colour that quadrant in either direction.
            EXPECT_EQ (red.upperLeft + red.lowerLeft, 0) << trace;
        }
        if (c.arcUpperLeft)
        {
            EXPECT_GT (red.upperLeft, 0) << trace;
            EXPECT_EQ (red.lowerLeft + red.lowerRight, 0) << trace;
        }
        // The pointer is drawn whether or not the knob is enabled.
        EXPECT_GT (countQuadrants (image, 25, 20, isLightGrey).total(), 0) << trace;
        knob.setLookAndFeel (nullptr);
    }
}

TEST (RotaryKnob, PlainArcStartsAtNineOClock)
{
    // No look is set here: the knob draws with the one it brings along, and its range is its own 0
    // to 100.
    CustomRoratySlider knob;
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    knob.setSize (50, 40);

    knob.setValue (0.0, juce::dontSendNotification);
    EXPECT_EQ (countQuadrants (snapshotOf (knob), 25, 20, isRed).total(), 0);

    // A quarter of the way: from nine o'clock to about eleven, all upper left.
    knob.setValue (25.0, juce::dontSendNotification);
    const auto third = countQuadrants (snapshotOf (knob), 25, 20, isRed);
    EXPECT_GT (third.upperLeft, 0);
    // The lower left is not tested, since the arc starts on the line between the two left
    // quadrants and its stroke may spill below it.
    EXPECT_EQ (third.upperRight + third.lowerRight, 0);

    knob.setValue (100.0, juce::dontSendNotification);
    const auto full = countQuadrants (snapshotOf (knob), 25, 20, isRed);
    EXPECT_GT (full.upperLeft, 0);
    EXPECT_GT (full.upperRight, 0);
    EXPECT_GT (full.lowerRight, 0);
}

TEST (RotaryKnob, StartsWithItsOwnRangeStyleAndColours)
{
    CustomRoratySlider knob;
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 100.0);
    EXPECT_EQ (knob.getInterval(), 1.0);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxAbove);
    EXPECT_TRUE (knob.isTextBoxEditable() == false);
    EXPECT_EQ (knob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffe0ffff));
    EXPECT_EQ (knob.findColour (juce::Slider::thumbColourId), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (knob.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
    // The cast gives null for a look of another type, so this shows that a new knob has a
    // MyLookAndFeel without being given one.
    EXPECT_NE (dynamic_cast<MyLookAndFeel*> (&knob.getLookAndFeel()), nullptr);
}

// A box's text is squeezed or shortened on its one line; the framework would break "Standalone
// One" in the 64 x 30 preset box as "Standal" over "one One".
TEST (LookAndFeel, BoxTextStaysOnOneLineShortenedRatherThanBroken)
{
    MyLookAndFeel lookAndFeel;
    enum Shown
    {
        whole,
        shortened
    };
    const struct
    {
        const char* text;
        int width, height;
        Shown shown;
    } cases[] = {
        {"Standalone One", 64, 30, shortened}, // the preset box
        {"A very long preset name indeed", 64, 30, shortened},
        {"Warm pad", 64, 30, whole}, // squeezed a little
        {"P1", 64, 30, whole},
        {"16nt", 52, 24, whole}, // a row's Speed box
        {"14", 40, 24, whole},   // a Chan box
    };
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setSize (c.width, c.height);
        box.addItem (c.text, 1);
        box.setSelectedId (1, juce::dontSendNotification);

        const auto runs = DrawnText::of (box);
        // The look comes off before the checks, so the early continue below cannot skip it.
        box.setLookAndFeel (nullptr);
        EXPECT_EQ (runs.size(), 1u) << c.text << ": " << runs.front() << "|" << runs.back();
        if (runs.size() != 1)
            continue;
        const auto drawn = runs.front();
        // The drawn runs are compared without spaces, so "Warm pad" is expected as "Warmpad".
        const auto all = juce::String (c.text).removeCharacters (" ");
        if (c.shown == whole)
        {
            EXPECT_EQ (drawn, all);
        }
        else
        {
            EXPECT_TRUE (drawn.endsWith ("...")) << drawn;
            // What precedes the three dots must be an unchanged start of the name. The length
            // check below then demands at least three letters besides the dots.
            EXPECT_TRUE (all.startsWith (drawn.dropLastCharacters (3))) << drawn;
            EXPECT_GE (drawn.length(), 6) << "as much of the name as fits: " << drawn;
        }
    }
}
