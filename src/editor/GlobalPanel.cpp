#include "editor/GlobalPanel.h"
#include "editor/FontCompat.h"

#include "editor/ComboBoxDialog.h"
#include "editor/ControlText.h"
#include "editor/EditorTheme.h"
#include "editor/Grids.h"
#include "engine/ParameterSchema.h"

using namespace Larkspur;

namespace
{
void setOutline (juce::Button& b)
{
    b.setColour (juce::ComboBox::outlineColourId, juce::Colours::darkgrey);
}

void styleToggle (juce::TextButton& b, const juce::String& text)
{
    b.setButtonText (text);
    b.setClickingTogglesState (true);
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setOutline (b);
}

// Switches whose "on" is shown by the text colour rather than the button.
void styleTextToggle (juce::TextButton& b)
{
    b.setClickingTogglesState (true);
    b.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    b.setColour (juce::TextButton::textColourOnId, juce::Colours::orange);
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    b.setColour (juce::TextButton::buttonOnColourId, juce::Colours::black);
    setOutline (b);
}

void stylePlain (juce::TextButton& b, const juce::String& text, juce::Colour textColour)
{
    b.setButtonText (text);
    b.setColour (juce::TextButton::textColourOffId, textColour);
    b.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setOutline (b);
}

const juce::String unnamedProgramText ("(no name)");

void noTextBox (juce::Slider& s)
{
    s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

void showFailureAlert (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}
} // namespace

GlobalPanel::GlobalPanel (LarkspurAudioProcessor& p)
    : showFailure (showFailureAlert)
    , processor (p)
{
    processor.midiPortChanged.addChangeListener (this);

    addAndMakeVisible (midiPortButton);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (inBuiltSynthButton);
    addAndMakeVisible (sortedButton);
    addAndMakeVisible (latchButton);
    addAndMakeVisible (freeRunButton);
    addAndMakeVisible (channelButton);

    midiPortButton.setButtonText (processor.getMidiPortName());
    midiPortButton.onClick = [this] { showMidiPortDialog(); };

    styleToggle (inBuiltSynthButton, "InBSynth");
    styleToggle (channelButton, "Ch");
    styleToggle (latchButton, "Latch");
    styleToggle (freeRunButton, "Free");
    styleTextToggle (velButton);
    styleTextToggle (sortedButton);
    sortedButton.setButtonText ("Sorted");

    for (int i = numGrids; i >= 1; --i)
    {
        auto* b = randomButtons.add (std::make_unique<juce::TextButton>());
        addAndMakeVisible (b);
        stylePlain (*b, "Rnd " + juce::String (i), colourarray[(size_t)i - 1]);
    }

    stylePlain (midiPortButton, midiPortButton.getButtonText(), juce::Colours::pink);
    titleLabel.setText ("GLOBAL CONTROLS", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, myTextLabelColour);
    // The caption has 13 pixels of height over the switches: a font that fits them whole.
    titleLabel.setFont (FontCompat::withHeight (11.0f, juce::Font::bold));
    titleLabel.setBorderSize ({1, 3, 1, 3});
    titleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (titleLabel);
    resyncBarLabel.setFont (FontCompat::withHeight (12.0f, juce::Font::italic));
    resyncBarLabel.setText ("RESYNC BAR", juce::dontSendNotification);
    resyncBarLabel.setColour (juce::Label::textColourId, myTextLabelColour);
    shuffleLabel.setFont (FontCompat::withHeight (12.0f, juce::Font::italic));
    shuffleLabel.setText ("SHUFFLE", juce::dontSendNotification);
    shuffleLabel.setColour (juce::Label::textColourId, myTextLabelColour);
    addAndMakeVisible (shuffleLabel);
    addAndMakeVisible (resyncBarLabel);

    presetBox.setLookAndFeel (&panelLookAndFeel);
    addAndMakeVisible (presetBox);
    addAndMakeVisible (resyncBarKnob);
    addAndMakeVisible (barLabel);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (velButton);
    addAndMakeVisible (globalShuffleKnob);
    velButton.setButtonText ("Fixed Vel");

    for (auto* c : std::initializer_list<juce::Component*>{
             &gridNumKnob, &velKnob, &speedBox, &durBox, &eventKnob, &shuffleKnob, &delayKnob})
        addAndMakeVisible (c);

    noTextBox (shuffleKnob);
    noTextBox (delayKnob);
    setUpWriteToAllKnobs();
    centreLookAndFeel.centreOrigin = true;
    shuffleKnob.setLookAndFeel (&centreLookAndFeel);
    delayKnob.setLookAndFeel (&centreLookAndFeel);
    noTextBox (gridNumKnob);
    noTextBox (velKnob);
    noTextBox (eventKnob);
    noTextBox (globalShuffleKnob);
    globalShuffleKnob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::orange);
    globalShuffleKnob.setLookAndFeel (&centreLookAndFeel);
    resyncBarKnob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::orange);
    barLabel.setColour (juce::Label::textColourId, juce::Colours::yellowgreen);

    stylePlain (deleteButton, "Delete", juce::Colours::lightgrey);
    stylePlain (saveButton, "Save", juce::Colours::lightgrey);
    resyncBarKnob.setLookAndFeel (&panelLookAndFeel);
    noTextBox (resyncBarKnob);

    channelButton.onClick = [this] { processor.gridLayoutChanged.sendChangeMessage(); };
    // The attachments click the switches for host automation too, so the texts follow it.
    velButton.onClick = [this] { updateVelButton(); };
    resetButton.setColour (juce::TextButton::buttonOnColourId, juce::Colours::orange);
    resetButton.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    resetButton.setButtonText ("RESET");

    for (auto* box : {&speedBox, &durBox})
    {
        int id = 1;
        for (const auto& unit : myNotetUnit)
            box->addItem (unit, id++);
        box->setLookAndFeel (&panelLookAndFeel);
    }
    panelLookAndFeel.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    panelLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::black);
    panelLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);

    auto& params = processor.getParameters();
    resyncBarAttachment = std::make_unique<SliderAttachment> (
        params, globalParamId (StemIndex::globalRestncBar), resyncBarKnob);
    velModeAttachment = std::make_unique<ButtonAttachment> (
        params, globalParamId (StemIndex::globalInOrFixedVel), velButton);
    inBuiltSynthAttachment = std::make_unique<ButtonAttachment> (
        params, globalParamId (StemIndex::inBuiltSynth), inBuiltSynthButton);
    channelAttachment = std::make_unique<ButtonAttachment> (
        params, globalParamId (StemIndex::channon), channelButton);
    sortedAttachment = std::make_unique<ButtonAttachment> (
        params, globalParamId (StemIndex::sortedOrFirstEmptySelect), sortedButton);
    latchAttachment =
        std::make_unique<ButtonAttachment> (params, globalParamId (StemIndex::latch), latchButton);
    freeRunAttachment = std::make_unique<ButtonAttachment> (
        params, globalParamId (StemIndex::freeRun), freeRunButton);
    globalShuffleAttachment = std::make_unique<SliderAttachment> (
        params, globalParamId (StemIndex::shuffle), globalShuffleKnob);

    updateSortedButton();
    updateVelButton();

    // A knob dragged through many values is one edit for the host: the gesture on all five
    // grids opens when the drag starts and closes when it ends; a box choice or a wheel step
    // is an edit of its own.
    auto writeAll = [this] (int stem, int value)
    {
        processor.setAllValue (valueTreeNames[stem], value,
                               writeAllDrag.isOpen() && writeAllDragStem == stem);
    };
    speedBox.onChange = [this, writeAll]
    {
        if (speedBox.getSelectedItemIndex() >= 0)
            writeAll (StemIndex::speed, speedBox.getSelectedItemIndex());
    };
    durBox.onChange = [this, writeAll]
    {
        if (durBox.getSelectedItemIndex() >= 0)
            writeAll (StemIndex::dur, durBox.getSelectedItemIndex());
    };
    for (auto [knob, stem] : writeToAllKnobs())
    {
        knob->onValueChange = [writeAll, knob = knob, stem = stem]
        { writeAll (stem, (int)knob->getValue()); };
        knob->onDragStart = [this, stem = stem]
        {
            writeAllDragStem = stem;
            writeAllDrag = processor.beginAllValueGesture (valueTreeNames[stem]);
        };
        knob->onDragEnd = [this] { writeAllDrag.end(); };
    }

    for (int i = 0; i < randomButtons.size(); ++i)
        randomButtons[i]->onClick = [this, i] { randomiseGrid (numGrids - 1 - i); };

    resetButton.onClick = [this] { resetParameters(); };
    sortedButton.onClick = [this] { updateSortedButton(); };
    saveButton.onClick = [this] { showSavePresetDialog(); };

    // Whatever the number of programs, the box and "Delete" work: a list that starts with a
    // single program may grow through "Save" while the editor is open.
    refillPresetBox();
    selectCurrentProgramInBox();
    // A pick from the menu applies the program even when the box shows it already (the
    // settings may have changed since); the keys reach the box's plain change message.
    presetBox.onPick = [this] (int id) { applyProgram (id); };
    presetBox.onChange = [this] { applyProgram (presetBox.getSelectedId()); };
    deleteButton.onClick = [this] { deletePresetMenu(); };

    // A preset file that could not be read is reported once, when the editor first opens.
    if (const auto problem = processor.getProgramLibrary().takeLoadProblem(); problem.isNotEmpty())
        juce::MessageManager::callAsync (
            [panel = juce::Component::SafePointer<GlobalPanel> (this), problem]
            {
                if (panel != nullptr)
                    panel->showFailure ("Preset file not read", problem);
            });

    dialogLookAndFeel.setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black);
    dialogLookAndFeel.setColour (juce::AlertWindow::textColourId, juce::Colours::orange);
    describeControls();
}

void GlobalPanel::describeControls()
{
    using ControlText::describe;
    const juce::String all = " for all five grids at once";
    describe (gridNumKnob, "All grids Steps", "#Grid" + all + ": 2 to 32 steps.");
    describe (velKnob, "All grids Vel", "Vel" + all + ": 1 to 127.");
    describe (eventKnob, "All grids Event", "Event" + all + ": 1 to 100 % chance.");
    describe (shuffleKnob, "All grids Shuffle", "Shuffle" + all + ": -75 to 75.");
    describe (delayKnob, "All grids Delay", "Delay" + all + ": -99 to 99.");
    describe (speedBox, "All grids Speed", "Speed" + all + ": " + ControlText::unitRange() + ".");
    describe (durBox, "All grids Duration",
              "Duration" + all + ": " + ControlText::unitRange() + ".");
    describe (presetBox, "Preset",
              "The presets saved; picking one applies it (picking the one shown applies it "
              "again).");
    describe (midiPortButton, "MIDI port",
              "Chooses a system MIDI output; with \"Ch\" on, every note also goes there.");
    describe (globalShuffleKnob, "Shuffle",
              "SHUFFLE: -75 to 75, added to every grid's own shuffle.");
    describe (resyncBarKnob, "Resync bar",
              "RESYNC BAR: every grid starts again from its first step every 1 to 32 bars. "
              "Steps a grid cannot reach before that are dimmed. The number beside it counts "
              "the bars.");
    describe (barLabel, "Bar", "The bar of the resync period now playing.");
    describe (resetButton, "Reset", "RESET: every setting back to its default (InBSynth stays).");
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
    describe (saveButton, "Save preset", "Save: stores every setting as a new preset, by name.");
    describe (deleteButton, "Delete preset", "Delete: removes the preset the box shows.");
    for (int i = 0; i < randomButtons.size(); ++i)
    {
        const auto grid = ControlText::gridName (numGrids - 1 - i);
        describe (*randomButtons[i], "Randomise " + grid,
                  randomButtons[i]->getButtonText() + ": a random on/off pattern in the steps of " +
                      grid + ".");
    }
}

std::array<std::pair<CustomRoratySlider*, int>, 5> GlobalPanel::writeToAllKnobs()
{
    return {{{&gridNumKnob, StemIndex::gridNum},
             {&velKnob, StemIndex::vel},
             {&eventKnob, StemIndex::event},
             {&shuffleKnob, StemIndex::gridShuffle},
             {&delayKnob, StemIndex::gridDelay}}};
}

void GlobalPanel::setUpWriteToAllKnobs()
{
    // A knob sets its parameter in every grid, so it spans that parameter's range, but for the
    // velocity, which starts at 1: a velocity of 0 is a note-off and would silence every grid.
    // Not being a parameter, a knob starts at the grids' default, and the velocity at a firm 100.
    for (auto [knob, stem] : writeToAllKnobs())
    {
        const auto& row = stemRow (stem);
        const bool velocity = stem == StemIndex::vel;
        knob->setRange (velocity ? 1.0 : row.minimum, row.maximum, 1.0);
        knob->setValue (velocity ? 100.0 : row.defaultValue, juce::dontSendNotification);
    }
}

GlobalPanel::~GlobalPanel()
{
    closeDialogs();
    processor.midiPortChanged.removeChangeListener (this);
    setLookAndFeel (nullptr);
    // The controls outlive nothing of the look-and-feels declared before them, but clearing
    // the references keeps the look-and-feels' destruction free of dangling users.
    for (auto* c :
         std::initializer_list<juce::Component*>{&presetBox, &speedBox, &durBox, &shuffleKnob,
                                                 &delayKnob, &globalShuffleKnob, &resyncBarKnob})
        c->setLookAndFeel (nullptr);
}

//==============================================================================
void GlobalPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff303030));
    g.setColour (juce::Colours::grey.withAlpha ((juce::uint8)0xb2));
    g.drawVerticalLine (gridNumKnob.getX() - 5, 0.0f, (float)getHeight());
    g.drawVerticalLine (channelButton.getRight() + 4, 0.0f, (float)getHeight());
}

void GlobalPanel::resized()
{
    midiPortButton.setButtonText (processor.getMidiPortName());

    auto area = getLocalBounds();

    auto right = area.removeFromRight (200);
    resetButton.setBounds (right.removeFromRight (60).reduced (3, 10));
    presetBox.setBounds (right.removeFromRight (70).reduced (3, 10));
    auto presetColumn = right.withTrimmedTop (5).withTrimmedBottom (5);
    saveButton.setBounds (presetColumn.removeFromTop (20).reduced (6, 1));
    deleteButton.setBounds (presetColumn.removeFromTop (20).reduced (6, 1));

    auto middle = area;
    channelButton.setBounds (middle.removeFromRight (40).reduced (0, 13));
    for (auto* knob : {&delayKnob, &shuffleKnob, &eventKnob, &velKnob})
        knob->setBounds (middle.removeFromRight (50).reduced (3, 5));
    for (auto* box : {&durBox, &speedBox})
        box->setBounds (middle.removeFromRight (56).reduced (2, 13));
    gridNumKnob.setBounds (middle.removeFromRight (50).reduced (3, 5));

    auto resync = middle.removeFromRight (80);
    resyncBarLabel.setBounds (resync.removeFromTop (10).withTrimmedTop (2).translated (0, 1));
    auto resyncLower = resync.removeFromBottom (40);
    barLabel.setBounds (resyncLower.removeFromRight (30).reduced (3, 5));
    resyncBarKnob.setBounds (resyncLower.removeFromRight (60).translated (10, 0));

    velButton.setBounds (middle.removeFromRight (70).reduced (3, 10));

    auto randomGroup = middle.removeFromRight (260);
    auto randomRow = randomGroup.removeFromTop (randomGroup.getHeight() / 2);
    for (int i = 0; i < randomButtons.size(); ++i)
    {
        const bool last = i == randomButtons.size() - 1;
        auto cell = last ? randomRow : randomRow.removeFromRight (53);
        randomButtons[i]->setBounds (cell.reduced (3, 2));
    }
    midiPortButton.setBounds (randomGroup.reduced (2));

    auto left = middle;
    titleLabel.setBounds (getLocalBounds().removeFromTop (13).removeFromLeft (144).reduced (3, 0));
    // Two rows of switches: how the plug-in sounds and picks keys, then how it plays live.
    auto switches = left.withTrimmedTop (13).withTrimmedBottom (5);
    auto upper = switches.removeFromTop (switches.getHeight() / 2);
    inBuiltSynthButton.setBounds (upper.removeFromLeft (70).reduced (4, 1));
    sortedButton.setBounds (upper.removeFromLeft (70).reduced (4, 1));
    latchButton.setBounds (switches.removeFromLeft (70).reduced (4, 1));
    freeRunButton.setBounds (switches.removeFromLeft (70).reduced (4, 1));
    auto shuffleColumn = left.removeFromRight (50);
    shuffleLabel.setBounds (shuffleColumn.removeFromTop (10).translated (0, 1));
    globalShuffleKnob.setBounds (shuffleColumn.removeFromTop (40));
}

void GlobalPanel::showFrame (const EditorFrame& frame)
{
    const int bar = frame.playing ? frame.barCount + 1 : 1;
    barLabel.setText (juce::String (bar), juce::dontSendNotification);

    // A red flash whenever the display returns to 1 (a new resync cycle or a stop), for a few
    // frames or until the next bar.
    if (bar == 1 && lastBar != 1)
        flashFramesLeft = resyncFlashFrames;
    if (bar != 1)
        flashFramesLeft = 0;
    resyncBarLabel.setColour (juce::Label::textColourId,
                              flashFramesLeft > 0 ? juce::Colours::red : juce::Colours::lightgrey);
    flashFramesLeft = juce::jmax (0, flashFramesLeft - 1);
    lastBar = bar;

    selectCurrentProgramInBox();
    if (velButton.getButtonText() != velocityModeText (velButton.getToggleState()))
        updateVelButton();
    updateSortedButton();
}

void GlobalPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    resized();
}

//==============================================================================
juce::String GlobalPanel::velocityModeText (bool inputVelocity)
{
    return inputVelocity ? "In Vel" : "Fixed Vel";
}

void GlobalPanel::setGridRows (const std::array<Grids*, 5>& rows)
{
    gridRows = rows;
    updateVelButton();
}

void GlobalPanel::updateVelButton()
{
    // With the keys' velocities playing, the rows' velocity scales do nothing.
    const bool inputVelocity = velButton.getToggleState();
    velButton.setButtonText (velocityModeText (inputVelocity));
    for (auto* row : gridRows)
        if (row != nullptr)
            row->velKnob.setEnabled (!inputVelocity);
}

void GlobalPanel::updateSortedButton()
{
    const auto text = sortedButton.getToggleState() ? "FirstIn" : "Sorted";
    if (sortedButton.getButtonText() != text)
        sortedButton.setButtonText (text);
}

void GlobalPanel::randomiseGrid (int grid)
{
    // Written through the parameters themselves: the state tree behind the value objects
    // catches up with host automation only later, and a write that matched its stale value
    // would be dropped, leaving a chance step in place.
    auto& params = processor.getParameters();
    std::vector<juce::RangedAudioParameter*> steps;
    for (int s = 0; s < numSteps; ++s)
        if (auto* param = params.getParameter (stepParamId (StemIndex::block, grid, s)))
            steps.push_back (param);

    const Larkspur::GestureScope gesture (steps); // one edit for the host
    for (auto* param : steps)
        param->setValueNotifyingHost (param->convertTo0to1 ((float)random.nextInt (2)));
}

void GlobalPanel::resetParameters()
{
    processor.resetToDefaults();
}

void GlobalPanel::showMidiPortDialog()
{
    if (portDialog != nullptr)
    {
        portDialog->toFront (true);
        return;
    }
    portDialog = ComboBoxDialog::launch (processor, dialogOwner());
}

juce::Component* GlobalPanel::getOpenDialog() const
{
    if (portDialog != nullptr)
        return portDialog.getComponent();
    return alertWindow.getComponent();
}

juce::Component* GlobalPanel::dialogOwner()
{
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return this;
}

void GlobalPanel::closeDialogs()
{
    // Deleting a modal window takes it off the modal stack without calling its callback.
    portDialog.deleteAndZero();
    alertWindow.deleteAndZero();
}

void GlobalPanel::openAlert (std::unique_ptr<juce::AlertWindow> window,
                             std::function<void (juce::AlertWindow&, int)> finished)
{
    alertWindow.deleteAndZero(); // one question at a time
    window->setLookAndFeel (&dialogLookAndFeel);
    window->setColour (juce::AlertWindow::textColourId, juce::Colours::orange);
    window->setColour (juce::AlertWindow::backgroundColourId, juce::Colours::black);
    alertWindow = window.get();

    juce::Component::SafePointer<GlobalPanel> panel (this);
    window.release()->enterModalState (true,
                                       juce::ModalCallbackFunction::create (
                                           [panel, finished = std::move (finished)] (int result)
                                           {
                                               // The window still exists while its callback runs.
                                               if (panel != nullptr &&
                                                   panel->alertWindow != nullptr)
                                                   finished (*panel->alertWindow, result);
                                           }),
                                       true);
}

//==============================================================================
void GlobalPanel::refillPresetBox()
{
    presetBox.clear (juce::dontSendNotification);
    // Program 0 is the built-in "Init", which is not a stored preset.
    // A combo box cannot show an empty item, and an empty name is a valid name: such a
    // program still gets an entry, so that it can be chosen and the ids stay 1 ... N.
    for (int i = 1; i < processor.getNumPrograms(); ++i)
    {
        const auto name = processor.getProgramName (i);
        presetBox.addItem (name.isNotEmpty() ? name : unnamedProgramText, i);
    }
}

int GlobalPanel::programToShow()
{
    // A fresh or restored instance holds settings that are not a program's, whatever the
    // current program number says; naming one would be wrong.
    if (!processor.getProgramLibrary().hasAppliedProgram())
        return 0;
    const int current = processor.getCurrentProgram();
    return current >= 1 && current <= presetBox.getNumItems() ? current : 0;
}

void GlobalPanel::selectCurrentProgramInBox()
{
    // The host may change the program at any time; the box must show the program that
    // "Delete" would remove.
    const int shown = programToShow();
    if (presetBox.getSelectedId() != shown)
        presetBox.setSelectedId (shown, juce::dontSendNotification);
    deleteButton.setEnabled (shown != 0);
}

void GlobalPanel::applyProgram (int program)
{
    if (program < 1 || program > presetBox.getNumItems())
        return;
    processor.setCurrentProgram (program);
    selectCurrentProgramInBox();
}

void GlobalPanel::reportPresetOutcome (const ProgramLibrary::Outcome& outcome)
{
    if (outcome.problem.isNotEmpty())
        showFailure (outcome.problemTitle(), outcome.problem);
}

void GlobalPanel::showSavePresetDialog()
{
    auto window =
        std::make_unique<juce::AlertWindow> ("Add Preset", "Please enter your preset name",
                                             juce::MessageBoxIconType::NoIcon, dialogOwner());
    window->addTextEditor ("Preset", "Preset ?", {}, false);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // A window manager gives the new window the focus only after it is shown; the window then
    // passes it to its first child in focus order. The buttons come first unless the name field
    // is placed with them, and typing would go to "OK".
    auto* nameField = window->getTextEditor ("Preset");
    nameField->setExplicitFocusOrder (1);
    nameField->setSelectAllWhenFocused (true);

    openAlert (std::move (window), [this] (juce::AlertWindow& w, int result)
               { saveDialogFinished (result, w.getTextEditorContents ("Preset")); });
    focusWhenShown (nameField);
}

void GlobalPanel::focusWhenShown (juce::Component* field, int triesLeft)
{
    // The window manager hands the new window the focus a moment after it appears; until then
    // a grab does nothing. Retried for a second, then left to the window's own focus order.
    if (field == nullptr || triesLeft <= 0 || field->hasKeyboardFocus (false))
        return;
    if (auto* peer = field->getPeer(); peer != nullptr && peer->isFocused())
        field->grabKeyboardFocus();
    juce::Component::SafePointer<juce::Component> safeField (field);
    juce::Timer::callAfterDelay (
        50,
        [panel = juce::Component::SafePointer<GlobalPanel> (this), safeField, triesLeft]
        {
            if (panel != nullptr)
                panel->focusWhenShown (safeField.getComponent(), triesLeft - 1);
        });
}

void GlobalPanel::saveDialogFinished (int result, const juce::String& name)
{
    if (result == 0)
        return;

    // The file is read again and the program added to what it holds now, so that presets
    // saved meanwhile by other instances are kept, and shown. The file may be busy for a
    // while: the panel hears of the outcome later.
    auto& library = processor.getProgramLibrary();
    library.saveInBackground (library.capture (name), presetWrittenReply());
}

ProgramLibrary::Reply GlobalPanel::presetWrittenReply()
{
    // The program saved, or the one in the deleted one's place, is applied and shown.
    return [panel = juce::Component::SafePointer<GlobalPanel> (this)] (
               const ProgramLibrary::Outcome& outcome)
    {
        if (panel == nullptr)
            return;
        panel->refillPresetBox();
        panel->applyProgram (outcome.programNumber);
        panel->reportPresetOutcome (outcome);
    };
}

void GlobalPanel::deletePresetMenu()
{
    selectCurrentProgramInBox();
    if (presetBox.getSelectedId() == 0)
        return; // no program shown, none to delete

    auto window = std::make_unique<juce::AlertWindow> (
        "The preset will be deleted.", "Are you sure to delete it?",
        juce::MessageBoxIconType::WarningIcon, dialogOwner());
    window->addButton ("Yes", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    openAlert (std::move (window),
               [this] (juce::AlertWindow&, int result) { deleteDialogFinished (result); });
}

void GlobalPanel::deleteDialogFinished (int result)
{
    if (result != 1)
        return;

    const int n = processor.getNumPrograms() - 1; // stored programs; "Init" is not one
    if (n <= 1)
        return; // the only remaining program is never deleted

    const int p = programToShow(); // the program the box shows
    if (p < 1 || p > n)
        return;

    processor.getProgramLibrary().eraseInBackground (p, presetWrittenReply());
}
