#include "editor/EditorContent.h"
#include "editor/ControlText.h"
#include "editor/FontCompat.h"

namespace
{
// Widths of the captions over the row's columns, after a 26-pixel gap over the grid number;
// the last caption takes the rest of the strip.
constexpr int captionWidths[] = {50, 60, 465, 52, 54, 55, 55, 50, 50, 50, 40};
constexpr int frameWidth = 3;
// The lane selector sits at the left of the steps' caption, clear of its centred text.
constexpr int laneBoxWidth = 92;
} // namespace

EditorContent::EditorContent (LarkspurAudioProcessor& p)
    : processor (p)
    , satellite (p)
    , globalPanel (processor)
    , exportHandle (processor)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (satellite);

    for (int grid = Larkspur::numGrids - 1; grid >= 0; --grid)
        addAndMakeVisible (gridRows.add (std::make_unique<Grids> (processor, grid)));

    addAndMakeVisible (globalPanel);

    for (const auto& caption : topLabel)
    {
        auto* label = topLabels.add (std::make_unique<juce::Label> (caption, caption));
        label->setColour (juce::Label::textColourId, myTextLabelColour);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    addAndMakeVisible (exportHandle); // over the satellite's caption, left of its text

    for (int view = 0; view < LaneView::count; ++view)
        laneBox.addItem (LaneView::name ((LaneView::Id)view), view + 1);
    laneBox.setSelectedId (LaneView::gate + 1, juce::dontSendNotification);
    laneBox.setLookAndFeel (&selectorLookAndFeel);
    selectorLookAndFeel.setColour (juce::ComboBox::textColourId, EditorColours::lightGrey);
    selectorLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    selectorLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    laneBox.onChange = [this] { setLaneView ((LaneView::Id) (laneBox.getSelectedId() - 1)); };
    laneBox.setComponentID ("laneBox");
    ControlText::describe (laneBox, "Lane",
                           "Lane: what the step cells of every grid show and edit: Gate (the "
                           "steps), Velocity, Pitch, Ratchet, Chance, Condition, Nudge or CC.");
    addAndMakeVisible (laneBox);

    std::array<Grids*, Larkspur::numGrids> rows{};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = gridRows[(int)i];
    globalPanel.setGridRows (rows);

    // Tab goes through the rows from the top, then the global controls; the satellite only
    // shows. (Without an order the captions' and the satellite's places would decide.)
    laneBox.setExplicitFocusOrder (1);
    for (int i = 0; i < gridRows.size(); ++i)
        gridRows[i]->setExplicitFocusOrder (i + 2);
    globalPanel.setExplicitFocusOrder (gridRows.size() + 2);
    exportHandle.setTitle ("Drag the pattern out as a MIDI clip");
    satellite.setTitle ("Satellite view: each grid's steps around its orbit");

    // An editor opened again shows what the last one showed.
    setLaneView ((LaneView::Id)processor.getEditorLaneView());

    setOpaque (true);
    setSize (width, height);
}

EditorContent::~EditorContent()
{
    laneBox.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void EditorContent::setLaneView (LaneView::Id view)
{
    if (view < 0 || view >= LaneView::count)
        return;
    laneBox.setSelectedId (view + 1, juce::dontSendNotification);
    for (auto* row : gridRows)
        row->setLaneView (view);
    processor.setEditorLaneView (view);
}

LaneView::Id EditorContent::getLaneView() const
{
    return (LaneView::Id)juce::jlimit (0, LaneView::count - 1, laneBox.getSelectedId() - 1);
}

void EditorContent::showFrame (const EditorFrame& frame)
{
    for (auto* row : gridRows)
        row->showFrame (frame);
    satellite.showFrame (frame);
    globalPanel.showFrame (frame);
    exportHandle.showFrame (frame);
}

juce::String EditorContent::getVersionText()
{
    return "Ver: " + juce::String (JucePlugin_VersionString);
}

juce::Font EditorContent::getVersionFont()
{
    return FontCompat::named ("Arial", "Regular", 10.0f);
}

juce::Rectangle<int> EditorContent::getVersionArea() const
{
    const auto caption = topLabels.size() > 11
                             ? topLabels[11]->getBounds()
                             : juce::Rectangle<int> (frameWidth, frameWidth, 0, 20);
    // As wide as the text needs, ending two pixels inside the frame.
    const auto textWidth =
        (int)std::ceil (FontCompat::stringWidth (getVersionFont(), getVersionText())) + 2;
    return {getWidth() - frameWidth - 2 - textWidth, caption.getY(), textWidth,
            caption.getHeight()};
}

void EditorContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));

    g.setColour (juce::Colours::grey.withAlpha ((juce::uint8)0x4c));
    g.drawRect (getLocalBounds().toFloat(), (float)frameWidth);

    g.setColour (juce::Colours::lightgreen);
    g.setFont (getVersionFont());
    g.drawText (getVersionText(), getVersionArea(), juce::Justification::centredRight, false);
}

void EditorContent::resized()
{
    auto area = getLocalBounds().reduced (frameWidth);

    auto captions = area.removeFromTop (20);
    captions.removeFromLeft (26);
    for (int i = 0; i < topLabels.size(); ++i)
    {
        if (i < (int)std::size (captionWidths))
            topLabels[i]->setBounds (captions.removeFromLeft (captionWidths[i]));
        else
            topLabels[i]->setBounds (captions);
    }

    // Over the steps' caption ("G R I D S"), left of its text.
    laneBox.setBounds (topLabels.size() > 2
                           ? topLabels[2]->getBounds().removeFromLeft (laneBoxWidth).reduced (2, 2)
                           : juce::Rectangle<int>());

    auto gridArea = area.removeFromTop (200);
    satellite.setBounds (gridArea.removeFromRight (200));

    const auto rowHeight = gridArea.getHeight() / Larkspur::numGrids;
    for (auto* row : gridRows)
        row->setBounds (gridArea.removeFromTop (rowHeight));

    globalPanel.setBounds (area);

    const auto caption = satellite.getBounds().withY (frameWidth).withHeight (20);
    exportHandle.setBounds (caption.getX() + 3, caption.getY() + 2, 32, 16);
}
