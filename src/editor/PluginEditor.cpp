#include "editor/PluginEditor.h"

namespace
{
// Widths of the captions over the row's columns, after a 26-pixel gap over the grid number;
// the last caption takes the rest of the strip.
constexpr int captionWidths[] = {50, 60, 465, 52, 54, 55, 55, 50, 50, 50, 40};
} // namespace

LarkspurAudioProcessorEditor::LarkspurAudioProcessorEditor (LarkspurAudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
    , satellite (p)
    , globalPanel (p)
{
    addAndMakeVisible (satellite);

    for (int grid = Larkspur::numGrids - 1; grid >= 0; --grid)
        addAndMakeVisible (gridRows.add (std::make_unique<Grids> (audioProcessor, grid)));

    addAndMakeVisible (globalPanel);

    for (const auto& caption : topLabel)
    {
        auto* label = topLabels.add (std::make_unique<juce::Label> (caption, caption));
        label->setColour (juce::Label::textColourId, myTextLabelColour);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    for (size_t i = 0; i < globalPanel.gridRows.size(); ++i)
        globalPanel.gridRows[i] = (int)i < gridRows.size() ? gridRows[(int)i] : nullptr;

    setSize (windowWidth, windowHeight);
}

LarkspurAudioProcessorEditor::~LarkspurAudioProcessorEditor() = default;

void LarkspurAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));

    g.setColour (juce::Colours::grey.withAlpha ((juce::uint8)0x4c));
    g.drawRect (getLocalBounds().toFloat(), 3.0f);

    g.setColour (juce::Colours::lightgreen);
    g.setFont (juce::Font ("Arial", "Regular", 10.0f));

    const auto captionBounds =
        topLabels.size() > 11 ? topLabels[11]->getBounds() : juce::Rectangle<int>();
    g.drawFittedText ("Ver: " + juce::String (JucePlugin_VersionString),
                      {getWidth() - 60, captionBounds.getY(), 70, captionBounds.getHeight()},
                      juce::Justification::centred, 1, 0.0f);
}

void LarkspurAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (3);

    auto captions = area.removeFromTop (20);
    captions.removeFromLeft (26);
    for (int i = 0; i < topLabels.size(); ++i)
    {
        if (i < (int)std::size (captionWidths))
            topLabels[i]->setBounds (captions.removeFromLeft (captionWidths[i]));
        else
            topLabels[i]->setBounds (captions);
    }

    auto gridArea = area.removeFromTop (200);
    satellite.setBounds (gridArea.removeFromRight (200));

    const auto rowHeight = gridArea.getHeight() / Larkspur::numGrids;
    for (auto* row : gridRows)
        row->setBounds (gridArea.removeFromTop (rowHeight));

    globalPanel.setBounds (area);
}
