/*
 * Builds the strip of controls that act on all grids or on the whole plug-in, lays it out and
 * refreshes it from each frame passed to showFrame. The Rnd and reset buttons write through the
 * model, inside the gesture their PressGesture holds while the mouse is down. Rnd buttons and
 * their presses share one index, which runs opposite to the grids, so numGrids - 1 - i converts
 * between them wherever they meet. A MIDI port change arrives as a change message and simply runs
 * resized again.
 */
#include "editor/GlobalPanel.h"

#include "editor/ButtonStyle.h"
#include "editor/ComboBoxDialog.h"
#include "editor/ControlText.h"
#include "editor/DialogOwner.h"
#include "editor/EditorTheme.h"
#include "editor/FontCompat.h"
#include "model/ParameterSchema.h"

using namespace Larkspur;

namespace
{
void noTextBox (juce::Slider& s)
{
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

// False for an index without a press as well as for a press that is not held (a click from the
// keyboard); the caller then needs a gesture of its own.
bool holdUntilRelease (juce::OwnedArray<PressGesture>& presses, int index)
{
    return juce::isPositiveAndBelow (index, presses.size()) && presses[index]->holdUntilRelease();
}
} // namespace

GlobalPanel::GlobalPanel (LarkspurAudioProcessor& p)
    : processor (p)
    , model (p)
    , switches (p, *this)
    , writeToAll (p, *this)
    , presets (p, *this)
    , fillButton (p.getParameters(), globalParamId (StemIndex::fill))
{
    processor.midiPortChanged.addChangeListener (this);

    addAndMakeVisible (midiPortButton);
    ButtonStyle::plain (midiPortButton, processor.getMidiPortName(), juce::Colours::pink);
    midiPortButton.onClick = [this] { showMidiPortDialog(); };

    addAndMakeVisible (fillButton);
    ButtonStyle::toggle (fillButton, "Fill");
    fillButton.setClickingTogglesState (false); // on only while held

    addRandomButtons();
    setUpCaptions();
    setUpKnobs();

    addAndMakeVisible (resetButton);
    resetButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);
    resetButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    resetButton.setButtonText ("RESET");
    resetButton.onClick = [this] { resetParameters(); };
    // Acts on the press, not the release, so that the reset falls inside the gesture of
    // resetPress.
    resetButton.setTriggeredOnMouseDown (true);
    // Takes its parameters from the same defaults() that resetParameters applies, so the gesture
    // covers each parameter the reset writes.
    resetPress =
        std::make_unique<PressGesture> (resetButton, model.parametersOf (EditorModel::defaults()));

    // Comes after addRandomButtons, as the descriptions include the texts of the Rnd buttons.
    describeControls();
}

GlobalPanel::~GlobalPanel()
{
    // Deleting a modal window takes it off the modal stack without calling its callback.
    portDialog.deleteAndZero();
    // Without this the broadcaster would keep a pointer to a destroyed panel and call it at the
    // next port change.
    processor.midiPortChanged.removeChangeListener (this);
}

void GlobalPanel::addRandomButtons()
{
    // Counts down because resized fills the row from the right: with five grids, index 0 is "Rnd
    // 5" at the right end and index 4 is "Rnd 1" at the left.
    for (int i = numGrids; i >= 1; --i)
    {
        auto* b = randomButtons.add (std::make_unique<juce::TextButton>());
        addAndMakeVisible (b);
        ButtonStyle::plain (*b, "Rnd " + juce::String (i), colourarray[(size_t)i - 1]);
    }
    for (int i = 0; i < randomButtons.size(); ++i)
    {
        // Zero-based grid of button i: with five grids, button 0 ("Rnd 5") gets grid 4. The lambda
        // must capture this value, since i changes with the loop.
        const int grid = numGrids - 1 - i;
        // Triggered as pressed, so the new steps lie inside the press's gesture.
        randomButtons[i]->setTriggeredOnMouseDown (true);
        randomButtons[i]->onClick = [this, grid] { randomiseGrid (grid); };
        // The gesture spans exactly the step parameters randomiseGrid sets, as both lists come
        // from stepsOf.
        randomButtonPresses.add (std::make_unique<PressGesture> (
            *randomButtons[i], model.parametersOf (stepsOf (grid))));
    }
}

void GlobalPanel::setUpCaptions()
{
    resyncBarLabel.setFont (FontCompat::withHeight (12.0f, juce::Font::italic));
    resyncBarLabel.setText ("RESYNC BAR", juce::dontSendNotification);
    resyncBarLabel.setColour (juce::Label::textColourId, myTextLabelColour);
    shuffleLabel.setFont (FontCompat::withHeight (12.0f, juce::Font::italic));
    shuffleLabel.setText ("SHUFFLE", juce::dontSendNotification);
    shuffleLabel.setColour (juce::Label::textColourId, myTextLabelColour);
    addAndMakeVisible (shuffleLabel);
    addAndMakeVisible (resyncBarLabel);
}

void GlobalPanel::setUpKnobs()
{
    // The bar display sits over the resync knob's right edge, so it is added after the knob.
    addAndMakeVisible (resyncBarKnob);
    addAndMakeVisible (barLabel);
    addAndMakeVisible (globalShuffleKnob);

    noTextBox (globalShuffleKnob);
    globalShuffleKnob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::orange);
    centreLookAndFeel.centreOrigin = true;
    globalShuffleKnob.setLookAndFeel (&centreLookAndFeel);
    resyncBarKnob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::orange);
    barLabel.setColour (juce::Label::textColourId, juce::Colours::yellowgreen);
    resyncBarKnob.setLookAndFeel (&panelLookAndFeel);
    noTextBox (resyncBarKnob);
    panelLookAndFeel.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    panelLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    panelLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);

    auto& params = processor.getParameters();
    resyncBarAttachment = std::make_unique<SliderAttachment> (
        params, globalParamId (StemIndex::globalRestncBar), resyncBarKnob);
    globalShuffleAttachment = std::make_unique<SliderAttachment> (
        params, globalParamId (StemIndex::shuffle), globalShuffleKnob);
}

void GlobalPanel::describeControls()
{
    using ControlText::describe;
    describe (fillButton, "Fill",
              "Fill: hold it (the mouse, or Space on the focused button) to play the steps whose "
              "condition is \"fill\" and leave out the \"not fill\" ones; let go and the pattern "
              "plays as before.");
    describe (midiPortButton, "MIDI port",
              "Chooses a system MIDI output; with \"Ch\" on, every note also goes there.");
    describe (globalShuffleKnob, "Shuffle",
              "SHUFFLE: " + ControlText::rangeOf (StemIndex::shuffle) +
                  ", added to every grid's own shuffle.");
    describe (resyncBarKnob, "Resync bar",
              "RESYNC BAR: every grid starts again from its first step every " +
                  ControlText::rangeOf (StemIndex::globalRestncBar) +
                  " bars. Steps a grid cannot reach before that are dimmed. The number beside it "
                  "counts the bars.");
    describe (barLabel, "Bar", "The bar of the resync period now playing.");
    describe (resetButton, "Reset", "RESET: every setting back to its default (InBSynth stays).");
    for (int i = 0; i < randomButtons.size(); ++i)
    {
        // The same reversal as in addRandomButtons, so that the grid named here is the one the
        // button changes.
        const auto grid = ControlText::gridName (numGrids - 1 - i);
        describe (*randomButtons[i], "Randomise " + grid,
                  randomButtons[i]->getButtonText() + ": a random on/off pattern in the steps of " +
                      grid + ".");
    }
}

//==============================================================================
void GlobalPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff303030));
    g.setColour (juce::Colours::grey.withAlpha ((juce::uint8)0xb2));
    // The dividers take their places from the neighbouring controls, so they follow any change
    // made in resized.
    g.drawVerticalLine (writeToAll.gridNumKnob.getX() - 5, 0.0f, (float)getHeight());
    g.drawVerticalLine (switches.channelButton.getRight() + 4, 0.0f, (float)getHeight());
}

void GlobalPanel::resized()
{
    // Read again on each layout, since changeListenerCallback does nothing but call resized: this
    // line is what shows a newly chosen port.
    midiPortButton.setButtonText (processor.getMidiPortName());

    // Space is cut off from the right, and each cut shrinks what the next one sees, so changing
    // the order or a width moves everything further left. The fixed cuts take 200 + 40 + 80 + 70 +
    // 260 = 650 pixels plus WriteToAllStrip::width; the switches and the shuffle knob share what
    // remains.
    auto area = getLocalBounds();

    auto right = area.removeFromRight (200);
    resetButton.setBounds (right.removeFromRight (60).reduced (3, 10));
    presets.layOut (right);

    auto middle = area;
    switches.channelButton.setBounds (middle.removeFromRight (40).reduced (0, 13));
    writeToAll.layOut (middle.removeFromRight (WriteToAllStrip::width));

    auto resync = middle.removeFromRight (80);
    resyncBarLabel.setBounds (resync.removeFromTop (10).withTrimmedTop (2).translated (0, 1));
    auto resyncLower = resync.removeFromBottom (40);
    barLabel.setBounds (resyncLower.removeFromRight (30).reduced (3, 5));
    // Of the 80 pixels the bar display has taken 30, so this cut yields the 50 left, not 60. Moved
    // right by 10, the knob reaches 7 pixels under the display, whose own margin is 3.
    resyncBarKnob.setBounds (resyncLower.removeFromRight (60).translated (10, 0));

    switches.velButton.setBounds (middle.removeFromRight (70).reduced (3, 10));

    auto randomGroup = middle.removeFromRight (260);
    auto randomRow = randomGroup.removeFromTop (randomGroup.getHeight() / 2);
    for (int i = 0; i < randomButtons.size(); ++i)
    {
        const bool last = i == randomButtons.size() - 1;
        // The last button takes whatever is left, so rounding or a changed width leaves no gap:
        // with five buttons, 260 - 4 * 53 = 48 pixels.
        auto cell = last ? randomRow : randomRow.removeFromRight (53);
        randomButtons[i]->setBounds (cell.reduced (3, 2));
    }
    // Fill beside the port button, in reach of the Rnd buttons played live as well.
    fillButton.setBounds (randomGroup.removeFromRight (50).reduced (2));
    midiPortButton.setBounds (randomGroup.reduced (2));

    auto left = middle;
    switches.layOutBlock (left, getLocalBounds());
    auto shuffleColumn = left.removeFromRight (50);
    shuffleLabel.setBounds (shuffleColumn.removeFromTop (10).translated (0, 1));
    globalShuffleKnob.setBounds (shuffleColumn.removeFromTop (40));
}

void GlobalPanel::showFrame (const EditorFrame& frame)
{
    showBar (frame);
    presets.showCurrentProgram();
    switches.showFrame();
    fillButton.showParameter();
}

void GlobalPanel::showBar (const EditorFrame& frame)
{
    // barCount starts at 0, so a count of 3 shows as bar 4; while stopped the display rests at 1.
    const int bar = frame.playing ? frame.barCount + 1 : 1;
    barLabel.setText (juce::String (bar), juce::dontSendNotification);

    // A red flash whenever the display returns to 1 (a new resync cycle or a stop), for a few
    // frames or until the next bar.
    if (bar == 1 && lastBar != 1)
        flashFramesLeft = resyncFlashFrames;
    // A new bar cuts the flash short, so at a fast tempo it cannot run on into bar 2.
    if (bar != 1)
        flashFramesLeft = 0;
    // The colour is chosen before the counter drops, so the frame that starts the flash counts as
    // its first: a counter of 3 gives red at 3, 2 and 1, then grey.
    resyncBarLabel.setColour (juce::Label::textColourId,
                              flashFramesLeft > 0 ? juce::Colours::red : juce::Colours::lightgrey);
    flashFramesLeft = juce::jmax (0, flashFramesLeft - 1);
    // Stored last, because the test above needs the bar of the previous frame. While the display
    // stays at 1 the two are equal and the flash does not start again.
    lastBar = bar;
}

void GlobalPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    resized();
}

void GlobalPanel::setGridRows (const std::array<Grids*, Larkspur::numGrids>& rows)
{
    switches.setGridRows (rows);
}

//==============================================================================
void GlobalPanel::randomiseGrid (int grid)
{
    // Written through the parameters themselves: the state tree behind the value objects
    // catches up with host automation only later, and a write that matched its stale value
    // would be dropped, leaving a chance step in place.
    auto steps = stepsOf (grid);
    // nextInt (2) gives 0 or 1 and nothing higher, so each step ends plainly off or on, whatever
    // it held before.
    for (auto& step : steps)
        step.value = random.nextInt (2);
    // One edit for the host: inside the press's gesture, or one of its own.
    model.apply (steps, holdUntilRelease (randomButtonPresses, numGrids - 1 - grid));
}

// One edit per step of the grid, all with the same value. The press gestures use only the list of
// parameters; randomiseGrid replaces the values before applying them.
SettingEdits GlobalPanel::stepsOf (int grid, int value)
{
    SettingEdits steps;
    for (int s = 0; s < numSteps; ++s)
        steps.push_back ({parameterIndex (StemIndex::block, grid, s), value});
    return steps;
}

// A held press supplies the gesture; otherwise apply opens its own. The null test covers a click
// that comes before the constructor has made resetPress, as onClick is set first.
void GlobalPanel::resetParameters()
{
    // The lanes go back with the parameters, in the same step; "fill" stays, as it is held.
    model.apply (EditorModel::defaults(), StepLanes{},
                 resetPress != nullptr && resetPress->holdUntilRelease());
}

void GlobalPanel::showMidiPortDialog()
{
    // One dialog at a time: a second click brings the open one to the front. The pointer clears
    // itself when the window is deleted, so non-null means the window still exists.
    if (portDialog != nullptr)
    {
        portDialog->toFront (true);
        return;
    }
    portDialog = ComboBoxDialog::launch (processor, dialogOwnerOf (*this));
}

juce::Component* GlobalPanel::getOpenDialog() const
{
    // The port dialog goes first; the presets are asked only when it is not open.
    if (portDialog != nullptr)
        return portDialog.getComponent();
    return presets.getOpenDialog();
}
