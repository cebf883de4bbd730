/*
 * Builds the global on/off switches inside a panel passed in, ties them to plug-in parameters and
 * keeps their captions in step. The constructor adds the buttons, sets the click handlers, creates
 * the attachments and then refreshes the texts. Later changes arrive in two ways: a click runs its
 * handler, and showFrame compares captions with toggle states. The velocity switch also enables or
 * disables the Vel knobs of the rows given to setGridRows.
 */
#include "editor/GlobalSwitches.h"

#include "editor/ButtonStyle.h"
#include "editor/ControlText.h"
#include "editor/EditorTheme.h"
#include "editor/FontCompat.h"
#include "editor/Grids.h"
#include "model/ParameterSchema.h"

using namespace Larkspur;

GlobalSwitches::GlobalSwitches (LarkspurAudioProcessor& p, juce::Component& panel)
    : processor (p)
{
    for (auto* b :
         {&inBuiltSynthButton, &sortedButton, &latchButton, &freeRunButton, &channelButton})
        panel.addAndMakeVisible (b);

    ButtonStyle::toggle (inBuiltSynthButton, "InBSynth");
    ButtonStyle::toggle (channelButton, "Ch");
    ButtonStyle::toggle (latchButton, "Latch");
    ButtonStyle::toggle (freeRunButton, "Free");
    ButtonStyle::textToggle (velButton);
    ButtonStyle::textToggle (sortedButton);
    sortedButton.setButtonText ("Sorted");

    titleLabel.setText ("GLOBAL CONTROLS", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, myTextLabelColour);
    // The caption has 13 pixels of height over the switches: a font that fits them whole.
    titleLabel.setFont (FontCompat::withHeight (11.0f, juce::Font::bold));
    // One pixel off the top and bottom of the 13-pixel caption leaves 11, the height of the font.
    titleLabel.setBorderSize ({1, 3, 1, 3});
    titleLabel.setMinimumHorizontalScale (1.0f);
    panel.addAndMakeVisible (titleLabel);
    panel.addAndMakeVisible (velButton);
    velButton.setButtonText ("Fixed Vel");

    // The message is delivered later on the message thread; each listening row then lays itself
    // out again and enables or disables its Chan box.
    channelButton.onClick = [this] { processor.gridLayoutChanged.sendChangeMessage(); };
    // The attachments click the switches for host automation too, so the texts follow it.
    velButton.onClick = [this] { updateVelButton(); };
    sortedButton.onClick = [this] { updateSortedButton(); };

    auto& params = processor.getParameters();
    const auto attach = [&params] (int stem, juce::Button& button)
    { return std::make_unique<GestureButtonAttachment> (params, globalParamId (stem), button); };
    velModeAttachment = attach (StemIndex::globalInOrFixedVel, velButton);
    inBuiltSynthAttachment = attach (StemIndex::inBuiltSynth, inBuiltSynthButton);
    channelAttachment = attach (StemIndex::channon, channelButton);
    sortedAttachment = attach (StemIndex::sortedOrFirstEmptySelect, sortedButton);
    latchAttachment = attach (StemIndex::latch, latchButton);
    freeRunAttachment = attach (StemIndex::freeRun, freeRunButton);

    // The texts are set here whether or not an attachment clicked its button. No rows are known
    // yet, so the velocity update changes only the caption.
    updateSortedButton();
    updateVelButton();
    describeControls();
}

// Members go in reverse order of declaration, so the attachments are destroyed before the buttons
// they refer to.
GlobalSwitches::~GlobalSwitches() = default;

void GlobalSwitches::describeControls()
{
    using ControlText::describe;
    describe (velButton, "Velocity mode",
              "\"Fixed Vel\": each step's own velocity, scaled by its row's Vel. \"In Vel\": the "
              "velocity of the key held (the rows' Vel knobs are off then).");
    describe (inBuiltSynthButton, "Built-in synth",
              "InBSynth: plays the notes on Larkspur's own sine voices, to hear it without "
              "another instrument.");
    describe (sortedButton, "Key order",
              "\"Sorted\": grid 1 plays the lowest key held, grid 2 the next. \"FirstIn\": each "
              "new key takes the first free grid.");
    describe (channelButton, "Ch",
              "Ch: sends every note to the MIDI port too, and lets the rows' Chan boxes be "
              "changed (their channels apply to the host's output either way).");
    describe (latchButton, "Latch",
              "Latch: keys stay held after you let go; a key pressed after all are up starts a "
              "new set.");
    describe (freeRunButton, "Free running",
              "Free: while the host stands still, the first key starts the grids at the host's "
              "tempo, and they stop when the keys go up.");
}

// Both rectangles are copies, so cutting pieces off them leaves the caller's areas alone.
void GlobalSwitches::layOutBlock (juce::Rectangle<int> switchArea, juce::Rectangle<int> panelArea)
{
    titleLabel.setBounds (panelArea.removeFromTop (13).removeFromLeft (144).reduced (3, 0));
    // Two rows of switches: how the plug-in sounds and picks keys, then how it plays live.
    auto switches = switchArea.withTrimmedTop (13).withTrimmedBottom (5);
    // What remains in switches is the lower row. A switchArea 57 high leaves 39 after the trims:
    // 19 for the upper row and 20 for the lower.
    auto upper = switches.removeFromTop (switches.getHeight() / 2);
    inBuiltSynthButton.setBounds (upper.removeFromLeft (70).reduced (4, 1));
    sortedButton.setBounds (upper.removeFromLeft (70).reduced (4, 1));
    latchButton.setBounds (switches.removeFromLeft (70).reduced (4, 1));
    freeRunButton.setBounds (switches.removeFromLeft (70).reduced (4, 1));
}

void GlobalSwitches::showFrame()
{
    // The caption doubles as the record of the state last applied, so the knobs are touched only
    // when the toggle has changed since.
    if (velButton.getButtonText() != velocityModeText (velButton.getToggleState()))
        updateVelButton();
    updateSortedButton();
}

juce::String GlobalSwitches::velocityModeText (bool inputVelocity)
{
    return inputVelocity ? "In Vel" : "Fixed Vel";
}

void GlobalSwitches::setGridRows (const std::array<Grids*, Larkspur::numGrids>& rows)
{
    gridRows = rows;
    // Needed at once: showFrame skips the update while the caption already matches, so new rows
    // would keep their knobs as they were.
    updateVelButton();
}

void GlobalSwitches::updateVelButton()
{
    // With the keys' velocities playing, the rows' velocity scales do nothing.
    const bool inputVelocity = velButton.getToggleState();
    velButton.setButtonText (velocityModeText (inputVelocity));
    // Entries are null until setGridRows is called. The rows are not owned here and must outlive
    // their use.
    for (auto* row : gridRows)
        if (row != nullptr)
            row->velKnob.setEnabled (!inputVelocity);
}

void GlobalSwitches::updateSortedButton()
{
    const auto text = sortedButton.getToggleState() ? "FirstIn" : "Sorted";
    // Compares the characters, not the pointers, so calling this on every frame sets the text only
    // when it differs.
    if (sortedButton.getButtonText() != text)
        sortedButton.setButtonText (text);
}
