#include "editor/PluginEditor.h"

namespace
{
int scaled (int size, float scale)
{
    return juce::roundToInt ((float)size * scale);
}
} // namespace

LarkspurAudioProcessorEditor::LarkspurAudioProcessorEditor (LarkspurAudioProcessor& p)
    : AudioProcessorEditor (p)
    , audioProcessor (p)
    , content (p)
{
    // Read first: every resize below stores the size it reaches.
    const auto saved = juce::jlimit (LarkspurAudioProcessor::minEditorScale,
                                     LarkspurAudioProcessor::maxEditorScale, p.getEditorScale());

    addAndMakeVisible (content);
    content.addMouseListener (this, true);

    // The host and the corner resizer may change the size, the proportions never.
    setResizable (true, true);
    setResizeLimits (windowWidth, windowHeight, scaled (windowWidth, 2.0f),
                     scaled (windowHeight, 2.0f));
    getConstrainer()->setFixedAspectRatio ((double)windowWidth / windowHeight);

    scale = saved;
    setSize (scaled (windowWidth, saved), scaled (windowHeight, saved));

    startTimerHz (framesPerSecond);
}

LarkspurAudioProcessorEditor::~LarkspurAudioProcessorEditor()
{
    stopTimer();
    content.removeMouseListener (this);
}

void LarkspurAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Only seen where a host's size leaves a sliver beside the scaled content.
    g.fillAll (juce::Colour (0xff202020));
}

void LarkspurAudioProcessorEditor::resized()
{
    // The width decides (the aspect ratio is fixed); a size asked for by scale keeps that
    // scale, rather than one rounded to whole pixels and back.
    if (getWidth() != scaled (windowWidth, scale))
        scale =
            juce::jlimit (LarkspurAudioProcessor::minEditorScale,
                          LarkspurAudioProcessor::maxEditorScale, (float)getWidth() / windowWidth);
    content.setBounds (0, 0, windowWidth, windowHeight);
    content.setTransform (juce::AffineTransform::scale (scale));
    audioProcessor.setEditorScale (scale);
}

void LarkspurAudioProcessorEditor::setScale (float newScale)
{
    scale = juce::jlimit (LarkspurAudioProcessor::minEditorScale,
                          LarkspurAudioProcessor::maxEditorScale, newScale);
    setSize (scaled (windowWidth, scale), scaled (windowHeight, scale));
    resized(); // also when the size was already this one
}

juce::PopupMenu LarkspurAudioProcessorEditor::createScaleMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");
    for (size_t i = 0; i < menuScales.size(); ++i)
        menu.addItem ((int)i + 1, juce::String (juce::roundToInt (menuScales[i] * 100.0f)) + " %",
                      true, std::abs (menuScales[i] - scale) < 0.005f);
    return menu;
}

void LarkspurAudioProcessorEditor::scaleMenuItemChosen (int itemId)
{
    if (itemId >= 1 && itemId <= (int)menuScales.size())
        setScale (menuScales[(size_t)itemId - 1]);
}

bool LarkspurAudioProcessorEditor::isBackground (const juce::Component* component) const
{
    // A control, or a part of one (a box's label, a knob's text box), keeps its own right-click.
    for (auto* c = component; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<const juce::Button*> (c) != nullptr ||
            dynamic_cast<const juce::Slider*> (c) != nullptr ||
            dynamic_cast<const juce::ComboBox*> (c) != nullptr ||
            dynamic_cast<const juce::TextEditor*> (c) != nullptr)
            return false;
    return true;
}

void LarkspurAudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu() || !isBackground (e.originalComponent))
        return;

    createScaleMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (e.originalComponent).withMousePosition(),
        [editor = juce::Component::SafePointer<LarkspurAudioProcessorEditor> (this)] (int item)
        {
            if (editor != nullptr)
                editor->scaleMenuItemChosen (item);
        });
}

void LarkspurAudioProcessorEditor::showFrame()
{
    content.showFrame (EditorFrame::read (audioProcessor));
}

void LarkspurAudioProcessorEditor::timerCallback()
{
    showFrame();
}
