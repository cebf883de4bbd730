#include "editor/DirectionBox.h"

#include "editor/EditorLookAndFeel.h"
#include "editor/EditorTheme.h"

const juce::StringArray DirectionBox::directionNames{"forward", "reverse", "pendulum", "random"};

DirectionBox::DirectionBox()
{
    addItemList (directionNames, 1);
    // The word does not fit: the arrow drawn over the box stands for it.
    setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
}

void DirectionBox::paintOverChildren (juce::Graphics& g)
{
    // Over the whole box, the framework's arrow included: the glyph is what the box shows.
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (bounds.reduced (1.0f), 3.0f);

    const auto centre = bounds.getCentre();
    const auto half = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.32f;
    g.setColour (EditorColours::lightGrey);
    juce::Path glyph;
    const auto arrow = [&] (float fromX, float toX) {
        glyph.addArrow ({fromX, centre.y, toX, centre.y}, 1.5f, 5.0f, 4.0f);
    };
    switch (getSelectedItemIndex())
    {
    case 1: // reverse
        arrow (centre.x + half, centre.x - half);
        break;
    case 2: // pendulum: there and back
        arrow (centre.x, centre.x + half);
        arrow (centre.x, centre.x - half);
        break;
    case 3: // random: a die's five
    {
        const auto die = juce::Rectangle<float> (half * 2.0f, half * 2.0f).withCentre (centre);
        g.drawRoundedRectangle (die, 1.5f, 1.0f);
        const auto pip = [&] (float fx, float fy)
        {
            glyph.addEllipse (die.getX() + die.getWidth() * fx - 1.0f,
                              die.getY() + die.getHeight() * fy - 1.0f, 2.0f, 2.0f);
        };
        pip (0.28f, 0.28f);
        pip (0.72f, 0.28f);
        pip (0.5f, 0.5f);
        pip (0.28f, 0.72f);
        pip (0.72f, 0.72f);
        break;
    }
    default: // forward
        arrow (centre.x - half, centre.x + half);
        break;
    }
    g.fillPath (glyph);

    if (EditorLookAndFeel::showsFocus (*this))
        EditorLookAndFeel::drawFocusOutline (g, bounds, 3.0f);
}
